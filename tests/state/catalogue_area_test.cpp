/*
 * Checks the catalogue of plans and regions: the built-in one present at the start, the mapping of
 * service records, lookups by id, and the loading, freshness and failure rules. Fixture tests
 * script the answers of /v1/plans and /v1/regions, run a load on the state and compare the lists,
 * the loaded and failed flags, the notices and the request counts. A full load takes over plans
 * and regions together or not at all, whereas refreshRegions and refreshStore can renew the
 * regions alone. The last test loads from a separate test service instead of the scripted answers.
 */
#include "state_fixture.h"

#include "records/api_plan.h"
#include "records/wire_rules.h"
#include "stream/webrtc_environment.h"

#include "support/standin_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>

using test::run;
using namespace std::chrono_literals;
using test::ScriptedResponse;
using test::StateTest;

namespace {

// The first plan mixes good and unusable parts: versions oldest first and with or without the
// prefix, one term with an empty id and one of zero days. The second carries only an id and a
// price, so a load also covers records with most keys absent.
const QByteArray plansAnswer = R"({"plans": [
    {"id": "basic", "name": "Basic", "vcpu": 2, "ram_gb": 3, "storage_gb": 24, "price_cents": 1250,
     "android_versions": ["14", "Android 15"], "root_available": true, "stream_fps": 45, "popular": true,
     "terms": [
        {"term": {"id": "week", "days": 7}, "price_cents": 400},
        {"term": {"id": "", "days": 30}, "price_cents": 1},
        {"term": {"id": "day", "days": 0}, "price_cents": 2},
        {"term": {"id": "year", "days": 365}, "price_cents": 9000, "list_price_cents": 12000,
         "on_sale": true, "sale_label": "Spring", "display": "$90", "savings_pct": 40}]},
    {"id": "max", "price_cents": 5000}]})";

// The order US, SG, EU differs from the built-in US, EU, SG, so a list of codes shows which source
// the regions came from. US has no "available" key, which counts as available.
const QByteArray regionsAnswer = R"({"regions": [
    {"code": "US", "name": "USA", "zone": "US-EAST", "probe_url": "demo"},
    {"code": "SG", "name": "Singapore", "available": true, "sold_out": true, "sold_out_message": "Full.",
     "plans_sold_out": ["max"], "probe_url": "https://sg.example/ping"},
    {"code": "EU", "available": false, "unavailable_message": "Soon."}],
    "ice_servers": [{"urls": ["stun:stun.example:3478"]}]})";

class CatalogueTest : public StateTest {
protected:
    // Both endpoints succeed by default, so a test scripts only the answer it wants to differ.
    CatalogueTest() {
        server.setDefault("/v1/plans", ScriptedResponse::json(200, plansAnswer));
        server.setDefault("/v1/regions", ScriptedResponse::json(200, regionsAnswer));
    }
    static QStringList ids(const QList<Plan>& plans) {
        QStringList out;
        for (const auto& plan : plans) out.append(plan.id);
        return out;
    }
    static QStringList codes(const QList<Region>& regions) {
        QStringList out;
        for (const auto& region : regions) out.append(region.code);
        return out;
    }
    // Replaces the default answer, so the path keeps failing, retries included, until a test sets
    // another one.
    void failWith(const QByteArray& path, int status) {
        server.setDefault(path, ScriptedResponse::json(status, R"({"error": {"code": "internal"}})"));
    }
};

// Plans still having these ids show that no service answer was taken over, since plansAnswer has
// "basic" and "max".
const QStringList builtInIds{"lite", "cloud", "pro", "gaming"};

}  // namespace

TEST_F(CatalogueTest, StartsWithTheBuiltInCatalogue) {
    struct Row {
        const char* id;
        const char* name;
        int vcpu, ram, storage;
        qint64 cents;
        bool popular, root;
        int fps;
        QStringList versions;
    };
    const QStringList current{"Android 15", "Android 14"};
    const Row rows[] = {
        {"lite", "Lite", 2, 2, 16, 599, false, false, 30, {"Android 14"}},
        {"cloud", "Cloud", 3, 4, 32, 999, true, true, 30, current},
        {"pro", "Pro", 6, 8, 64, 1799, false, true, 30, current},
        {"gaming", "Gaming", 8, 12, 128, 3199, false, true, 60, current},
    };
    // Must stop the test on a mismatch, because the loop below indexes four plans.
    ASSERT_EQ(state.catalogue().plans().size(), 4);
    for (qsizetype i = 0; i < 4; ++i) {
        const Row& row = rows[i];
        const Plan& plan = state.catalogue().plans()[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(plan.id, QString::fromLatin1(row.id));
        EXPECT_EQ(plan.name, QString::fromLatin1(row.name));
        EXPECT_EQ(std::tuple(plan.vcpu, plan.ramGb, plan.storageGb), std::tuple(row.vcpu, row.ram, row.storage));
        EXPECT_EQ(plan.monthlyCents, row.cents);
        EXPECT_EQ(plan.popular, row.popular);
        EXPECT_EQ(plan.rootAvailable, row.root);
        EXPECT_EQ(plan.streamFps, row.fps);
        EXPECT_EQ(plan.androidVersions, row.versions);
        // Built-in plans carry no term offers; those come from the service alone.
        EXPECT_TRUE(plan.terms.isEmpty());
    }
    EXPECT_EQ(codes(state.catalogue().regions()), (QStringList{"US", "EU", "SG"}));
    for (const Region& region : state.catalogue().regions()) {
        SCOPED_TRACE(region.code.toStdString());
        // US is the one built-in region on offer. The others have no probe URL but a message
        // saying why they cannot be chosen.
        const bool us = region.code == QLatin1String("US");
        EXPECT_EQ(region.available, us);
        EXPECT_FALSE(region.soldOut);
        EXPECT_EQ(region.probeUrl, us ? std::optional<QString>(QStringLiteral("demo")) : std::nullopt);
        EXPECT_EQ(region.unavailableMessage,
                  us ? std::nullopt
                     : std::optional<QString>(QStringLiteral("Servers aren't available in this region right now.")));
    }
    // Before any load the catalogue is neither loaded nor failed, so one flag cannot be derived
    // from the other.
    EXPECT_FALSE(state.catalogue().catalogLoaded());
    EXPECT_FALSE(state.catalogue().catalogFailed());
}

TEST(CatalogueTerms, OfferEveryTermWithAWireIdentifier) {
    // Comparing whole lists also fixes the order, from the shortest term to the longest.
    EXPECT_EQ(CatalogueArea::supportedTerms(),
              (QList<BillingTerm>{BillingTerm::day, BillingTerm::threeDays, BillingTerm::week, BillingTerm::twoWeeks,
                                  BillingTerm::month, BillingTerm::threeMonths, BillingTerm::sixMonths,
                                  BillingTerm::year}));
}

TEST(CatalogueMapping, BuildsAPlanFromTheServiceRecord) {
    const QJsonObject wire = QJsonDocument::fromJson(plansAnswer).object()["plans"].toArray()[0].toObject();
    const Plan plan = CatalogueArea::planFrom(ApiPlan(wire));
    EXPECT_EQ(plan.id, QStringLiteral("basic"));
    // 1250 cents become 12.5 in whole currency units.
    EXPECT_EQ(plan.monthlyPrice(), 12.5);
    // The wire has "14" before "Android 15". Mapping adds the missing prefix and puts the newest
    // version first.
    EXPECT_EQ(plan.androidVersions, (QStringList{"Android 15", "Android 14"}));
    EXPECT_EQ(plan.streamFps, 45);
    EXPECT_TRUE(plan.rootAvailable);
    EXPECT_TRUE(plan.popular);
    // Of the four terms on the wire, the one with an empty id and the one of zero days are
    // dropped. Stops here on a mismatch, as both remaining offers are indexed next.
    ASSERT_EQ(plan.terms.size(), 2);
    // Without a list price on the wire, the price itself, 400, serves as the list price, and the
    // offer is not on sale.
    EXPECT_EQ(plan.terms[0], (TermOffer{.termId = "week", .days = 7, .priceCents = 400, .listPriceCents = 400}));
    // The savings are the 40 from the record, not worked out from the prices: 9000 against a list
    // price of 12000 would give 25.
    EXPECT_EQ(plan.terms[1], (TermOffer{.termId = "year", .days = 365, .priceCents = 9000, .display = "$90",
                                        .savingsPct = 40, .listPriceCents = 12000, .onSale = true,
                                        .saleLabel = "Spring"}));
}

TEST(CatalogueMapping, NamesAndroidVersionsOnce) {
    // A version that already starts with the word, in any case, is left as it is, even when
    // nothing follows. "Go 12" does not, so it gets the prefix.
    const std::pair<const char*, const char*> cases[] = {
        {"14", "Android 14"}, {"ANDROID 15", "ANDROID 15"}, {"android", "android"}, {"Go 12", "Android Go 12"}};
    for (const auto& [version, label] : cases) {
        SCOPED_TRACE(version);
        EXPECT_EQ(CatalogueArea::androidLabel(QString::fromLatin1(version)), QString::fromLatin1(label));
    }
}

TEST_F(CatalogueTest, LookupsFallBackForTheStoreButNeverDisguiseAPhone) {
    EXPECT_EQ(state.catalogue().planById(QStringLiteral("pro")).id, QStringLiteral("pro"));
    // An id or code that is not offered falls back to the first entry, here "lite" and "US", so
    // the store has something to show.
    EXPECT_EQ(state.catalogue().planById(QStringLiteral("retired")).id, QStringLiteral("lite"));
    EXPECT_EQ(state.catalogue().regionByCode(QStringLiteral("JP")).code, QStringLiteral("US"));

    // A phone's plan must not turn into another one. The result keeps the id, takes its name from
    // it, is marked unknown and claims neither root access nor a price.
    const Plan phonePlan = state.catalogue().phonePlan(QStringLiteral("retired"));
    EXPECT_TRUE(phonePlan.unknown);
    EXPECT_EQ(phonePlan.id, QStringLiteral("retired"));
    EXPECT_EQ(phonePlan.name, QStringLiteral("Retired"));
    EXPECT_FALSE(phonePlan.rootAvailable);
    EXPECT_EQ(phonePlan.monthlyCents, 0);
    const Region phoneRegion = state.catalogue().phoneRegion(QStringLiteral("jp"));
    EXPECT_TRUE(phoneRegion.unknown);
    // The name is the code in capitals, since nothing else is known about the region.
    EXPECT_EQ(phoneRegion.name, QStringLiteral("JP"));
    EXPECT_FALSE(phoneRegion.available);
    EXPECT_FALSE(state.catalogue().phonePlan(QStringLiteral("cloud")).unknown);
    EXPECT_EQ(state.catalogue().phoneRegion(QStringLiteral("US")), state.catalogue().regions().first());

    // A service that offers nothing at all.
    server.setDefault("/v1/plans", ScriptedResponse::json(200, R"({"plans": []})"));
    server.setDefault("/v1/regions", ScriptedResponse::json(200, R"({"regions": []})"));
    // Empty lists are a valid answer: they replace the built-in catalogue instead of counting as a
    // failure.
    run(state.catalogue().loadCatalog());
    ASSERT_TRUE(state.catalogue().plans().isEmpty());
    ASSERT_TRUE(state.catalogue().regions().isEmpty());
    // With no first plan to fall back to, the lookup makes one up from the id: "cloud" becomes
    // "Cloud". Unlike the one made by phonePlan, it offers root and is not marked unknown.
    const Plan placeholder = state.catalogue().planById(QStringLiteral("cloud"));
    EXPECT_EQ(placeholder.name, QStringLiteral("Cloud"));
    EXPECT_TRUE(placeholder.rootAvailable);
    EXPECT_FALSE(placeholder.unknown);
    EXPECT_EQ(placeholder.androidVersions, (QStringList{"Android 15", "Android 14"}));
    // An empty id gives no name to build on, so a general word is used.
    EXPECT_EQ(state.catalogue().planById(QString()).name, QStringLiteral("Plan"));
    // The code is kept as given and only the name is put in capitals. The region is unavailable,
    // so it cannot pass for one on offer.
    const Region xx = state.catalogue().regionByCode(QStringLiteral("xx"));
    EXPECT_EQ(xx.code, QStringLiteral("xx"));
    EXPECT_EQ(xx.name, QStringLiteral("XX"));
    EXPECT_FALSE(xx.available);
}

TEST_F(CatalogueTest, LoadsPlansAndRegionsAndStaysFreshFor600s) {
    run(state.catalogue().ensureCatalogue());
    EXPECT_EQ(ids(state.catalogue().plans()), (QStringList{"basic", "max"}));
    EXPECT_EQ(codes(state.catalogue().regions()), (QStringList{"US", "SG", "EU"}));
    const Region& sg = state.catalogue().regions()[1];
    EXPECT_EQ(sg.plansSoldOut, QStringList{"max"});
    EXPECT_EQ(sg.soldOutMessage, QStringLiteral("Full."));
    EXPECT_TRUE(state.catalogue().catalogLoaded());
    // The ICE servers arrive with the regions answer, and the load hands them on to the WebRTC
    // environment.
    EXPECT_EQ(state.webRtc().seededIceServers(),
              (QList<QJsonObject>{QJsonObject{{"urls", QJsonArray{"stun:stun.example:3478"}}}}));
    EXPECT_EQ(requestsTo("/v1/plans"), 1);
    EXPECT_EQ(requestsTo("/v1/regions"), 1);
    // The catalogue is fetched without credentials, so it can load before anyone signs in.
    EXPECT_FALSE(server.requests().first().headers.contains("authorization"));

    clock.advance(599s);
    const int before = notices.count;
    run(state.catalogue().ensureCatalogue());
    EXPECT_EQ(requestsTo("/v1/plans"), 1);
    // A call within the fresh period is silent: neither a request nor a notice.
    EXPECT_EQ(notices.count, before);
    // 599s plus this second make 600s, the first age that counts as stale, and both endpoints are
    // asked again.
    clock.advance(1s);
    run(state.catalogue().ensureCatalogue());
    EXPECT_EQ(requestsTo("/v1/plans"), 2);
    EXPECT_EQ(requestsTo("/v1/regions"), 2);
}

TEST_F(CatalogueTest, CallersMeanwhileShareOneLoad) {
    server.hold("/v1/plans");
    auto first = state.catalogue().ensureCatalogue();
    auto second = state.catalogue().ensureCatalogue();
    // The regions request goes out while the plans answer is still held, so the two are fetched
    // side by side. Two callers therefore make two requests, not four.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 2; }));
    server.release("/v1/plans");
    run(std::move(first));
    run(std::move(second));
    EXPECT_EQ(requestsTo("/v1/plans"), 1);
    EXPECT_EQ(requestsTo("/v1/regions"), 1);
    EXPECT_TRUE(state.catalogue().catalogLoaded());
}

// A resume or a store opened while the session's first load runs joins it; only the first
// load learns that it failed.
TEST_F(CatalogueTest, TheSessionsFirstLoadIsSharedWithCallersMeanwhile) {
    for (const int status : {200, 500}) {
        SCOPED_TRACE(status);
        // A new state for each status, because a catalogue loaded in the first round would change
        // the outcome of the second. The requests are cleared for the same reason.
        AppState fresh(api);
        server.clear();
        server.setDefault("/v1/plans", ScriptedResponse::json(200, plansAnswer));
        server.setDefault("/v1/regions", ScriptedResponse::json(200, regionsAnswer));
        if (status != 200) failWith("/v1/plans", status);
        server.hold("/v1/plans");
        auto first = fresh.catalogue().loadForSession(LoadWave::first);
        // Started while the plans answer is held, so it must join the running load. In the failing
        // round it ends quietly, although the load it joined throws to the session.
        auto resume = fresh.catalogue().ensureCatalogue();
        ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() >= 2; }));
        server.release("/v1/plans");
        if (status == 200) {
            EXPECT_NO_THROW(run(std::move(first)));
        } else {
            EXPECT_THROW(run(std::move(first)), ApiException);
        }
        EXPECT_NO_THROW(run(std::move(resume)));
        EXPECT_EQ(requestsTo("/v1/plans"), 1);
        EXPECT_EQ(requestsTo("/v1/regions"), 1);
        EXPECT_EQ(fresh.catalogue().catalogLoaded(), status == 200);
    }
}

TEST_F(CatalogueTest, AFailedLoadKeepsTheCatalogueItHad) {
    struct Case {
        const char* name;
        QByteArray failing;
    };
    // Each endpoint fails once while the other answers well, which shows that half a catalogue is
    // never taken over.
    const Case cases[] = {{"plans refused", "/v1/plans"}, {"regions refused", "/v1/regions"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppState fresh(api);
        server.clear();
        server.setDefault("/v1/plans", ScriptedResponse::json(200, plansAnswer));
        server.setDefault("/v1/regions", ScriptedResponse::json(200, regionsAnswer));
        failWith(c.failing, 500);
        run(fresh.catalogue().ensureCatalogue());
        EXPECT_EQ(ids(fresh.catalogue().plans()), builtInIds);
        // This is the built-in order. The service's own, US, SG, EU, would mean the good half had
        // slipped in.
        EXPECT_EQ(codes(fresh.catalogue().regions()), (QStringList{"US", "EU", "SG"}));
        EXPECT_TRUE(fresh.catalogue().catalogFailed());
        EXPECT_FALSE(fresh.catalogue().catalogLoaded());
    }
}

TEST_F(CatalogueTest, ARetryClearsTheFailureAtOnce) {
    failWith("/v1/plans", 503);
    run(state.catalogue().ensureCatalogue());
    ASSERT_TRUE(state.catalogue().catalogFailed());

    // Holding the answer keeps the retry unfinished, so that the flag can be read between its
    // start and its end.
    server.hold("/v1/plans");
    auto retry = state.catalogue().retryCatalogue();
    // Read straight after the call, with no events run in between: the failure is cleared as the
    // retry starts, not when its answer comes.
    EXPECT_FALSE(state.catalogue().catalogFailed());
    // The failed first load made one request, so the second belongs to the retry.
    ASSERT_TRUE(test::waitUntil([&] { return requestsTo("/v1/plans") == 2; }));
    server.release("/v1/plans");
    run(std::move(retry));
    EXPECT_TRUE(state.catalogue().catalogFailed());

    server.setDefault("/v1/plans", ScriptedResponse::json(200, plansAnswer));
    run(state.catalogue().retryCatalogue());
    EXPECT_FALSE(state.catalogue().catalogFailed());
    EXPECT_TRUE(state.catalogue().catalogLoaded());

    // Once loaded, a later failure no longer counts as a failed catalogue.
    failWith("/v1/plans", 503);
    // loadCatalog passes the failure on to its caller, where ensureCatalogue and retryCatalogue
    // only record it in the flag.
    EXPECT_THROW(run(state.catalogue().loadCatalog()), ApiException);
    EXPECT_FALSE(state.catalogue().catalogFailed());
    EXPECT_EQ(ids(state.catalogue().plans()), (QStringList{"basic", "max"}));
}

TEST_F(CatalogueTest, RegionsReloadAloneAndDropLatencyOfRegionsGone) {
    // Three regions measured (EU without an answer) before the regions are reloaded.
    server.setDefault("/ping", ScriptedResponse::json(200, "{}"));
    const QByteArray ping = probeAt("/ping").toUtf8();
    // US and SG share one probe that answers. The ftp address of EU gets an entry without a time,
    // so all three regions have one to lose.
    server.setDefault("/v1/regions", ScriptedResponse::json(200, R"({"regions": [{"code": "US", "probe_url": ")" + ping +
                                                                    R"("}, {"code": "SG", "probe_url": ")" + ping +
                                                                    R"("}, {"code": "EU", "probe_url": "ftp://x/"}]})"));
    run(state.catalogue().refreshRegions());
    run(state.catalogue().measureRegionLatency());
    ASSERT_EQ(state.catalogue().regionLatency().size(), 3);
    notices.count = 0;
    server.setDefault("/v1/regions", ScriptedResponse::json(200, R"({"regions": [{"code": "US"}, {"code": "EU", "available": false}]})"));
    run(state.catalogue().refreshRegions());
    EXPECT_EQ(codes(state.catalogue().regions()), (QStringList{"US", "EU"}));
    // SG is gone from the list and EU has become unavailable, so both entries are dropped. US
    // keeps its time although its new record names no probe.
    EXPECT_EQ(state.catalogue().regionLatency().keys(), QList<QString>{"US"});
    // Reloading the regions alone does not make the catalogue loaded, because the plans are still
    // the built-in ones.
    EXPECT_FALSE(state.catalogue().catalogLoaded());
    EXPECT_EQ(ids(state.catalogue().plans()), builtInIds);
    // The new list and the dropped entries are announced together, in a single notice.
    EXPECT_EQ(notices.count, 1);

    failWith("/v1/regions", 500);
    // A failed refresh neither throws nor notifies, and the list from before stays.
    run(state.catalogue().refreshRegions());
    EXPECT_EQ(codes(state.catalogue().regions()), (QStringList{"US", "EU"}));
    EXPECT_EQ(notices.count, 1);
}

TEST_F(CatalogueTest, TheStoreRefreshDropsServiceFailuresOnly) {
    failWith("/v1/plans", 500);
    // The refused plans set the failed flag, but the regions are taken over all the same, unlike
    // in a full load.
    EXPECT_NO_THROW(run(state.catalogue().refreshStore()));
    EXPECT_TRUE(state.catalogue().catalogFailed());
    EXPECT_EQ(codes(state.catalogue().regions()), (QStringList{"US", "SG", "EU"}));

    // The id is a number where text is expected. An answer that cannot be decoded is not treated
    // as a service failure, so it reaches the caller.
    server.setDefault("/v1/plans", ScriptedResponse::json(200, R"({"plans": [{"id": 5}]})"));
    EXPECT_THROW(run(state.catalogue().refreshStore()), DecodingFault);
    EXPECT_EQ(ids(state.catalogue().plans()), builtInIds);
    server.setDefault("/v1/plans", ScriptedResponse::json(200, plansAnswer));
    // Now the plans are good and the regions are malformed, which must reach the caller both from
    // a lone region refresh and from the store refresh.
    server.setDefault("/v1/regions", ScriptedResponse::json(200, R"({"regions": [5]})"));
    EXPECT_THROW(run(state.catalogue().refreshRegions()), DecodingFault);
    EXPECT_THROW(run(state.catalogue().refreshStore()), DecodingFault);
    EXPECT_EQ(codes(state.catalogue().regions()), (QStringList{"US", "SG", "EU"}));
}

TEST_F(CatalogueTest, ADisposedStateLoadsNothingAndTakesNoLateAnswer) {
    server.hold("/v1/plans");
    auto load = state.catalogue().ensureCatalogue();
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 2; }));
    state.dispose();
    // Counted after dispose, so notices that dispose itself may give do not matter.
    const int before = notices.count;
    server.release("/v1/plans");
    // The load still finishes without an error, but its answers are discarded.
    run(std::move(load));
    EXPECT_EQ(ids(state.catalogue().plans()), builtInIds);
    EXPECT_FALSE(state.catalogue().catalogLoaded());
    EXPECT_EQ(notices.count, before);

    run(state.catalogue().ensureCatalogue());
    run(state.catalogue().refreshRegions());
    // The two requests are those made before dispose; neither of the later calls sent another.
    EXPECT_EQ(server.requests().size(), 2);
}

class CatalogueStandinTest : public test::StandinTest {};

TEST_F(CatalogueStandinTest, LoadsTheCatalogueFromTheService) {
    // The override is static and outlives this test's objects. It is set before the API object is
    // made and reset once the load is done, so later tests do not inherit it.
    ApiConfig::setBaseUrlOverride(standin().url().toString());
    RozorOdiveApi api;
    AppState state(api);
    run(state.catalogue().loadCatalog());
    ApiConfig::setBaseUrlOverride({});

    QStringList paths;
    for (const QJsonValue& request : standin().requests()) paths.append(request["path"].toString());
    // The two requests run side by side and may arrive in either order.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"/v1/plans", "/v1/regions"}));
    EXPECT_EQ(state.catalogue().plans().size(), 4);
    EXPECT_EQ(state.catalogue().plans()[1].id, QStringLiteral("cloud"));
    EXPECT_EQ(state.catalogue().plans()[1].monthlyCents, 999);
    // The count, id and price above match the built-in plans as well. Terms exist only on plans
    // from the service, so this check tells the two apart.
    EXPECT_FALSE(state.catalogue().plans()[1].terms.isEmpty());
    EXPECT_EQ(state.catalogue().regions().size(), 3);
    EXPECT_TRUE(state.catalogue().catalogLoaded());
    // Checks only that a list was handed over, not what is in it.
    EXPECT_TRUE(state.webRtc().seededIceServers());
}
