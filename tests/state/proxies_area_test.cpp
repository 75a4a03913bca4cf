#include "phones_fixture.h"

#include "models/proxy_parts.h"
#include "state/proxies_area.h"
#include "state/proxy_import_stopped.h"

#include <limits>

using test::DevicesStandinTest;
using test::run;

namespace {

const QString importPath = QStringLiteral("/v1/proxies/import");
// The demo account's seed list, newest first.
const QStringList seedIds{"px-office", "px-home"};

class SavedProxiesTest : public DevicesStandinTest {
protected:
    void SetUp() override {
        DevicesStandinTest::SetUp();
        run(proxies().loadSavedProxies());
        // A fatal failure in SetUp keeps the test body from running, so no test works on a list
        // other than the seeds.
        ASSERT_EQ(listedIds(), seedIds);
    }

    ProxiesArea& proxies() { return state.proxies(); }

    // Applying a saved proxy reads the list again in the background: wait for that read, so
    // that it cannot land after the step under test.
    void use(const char* phone, const char* proxy) {
        run(proxies().useSavedProxy(phone, proxy));
        ASSERT_TRUE(test::waitUntil([this] { return !proxies().savedProxiesLoading(); }));
    }

    // Keeps the order of the list and any repeated id, so comparisons with it check place and
    // number as well as content.
    QStringList listedIds() const {
        QStringList ids;
        for (const SavedProxy& proxy : state.proxies().savedProxies()) ids.append(proxy.id);
        return ids;
    }

    // Entries "h<i>.example:<1000 + i>" with a scheme of their own.
    static QList<ProxyParts> entries(int count) {
        QList<ProxyParts> out;
        for (int i = 0; i < count; ++i)
            out.append(ProxyParts{QStringLiteral("http"), QStringLiteral("h%1.example").arg(i), 1000 + i, {}, {}});
        return out;
    }

    // One array per import request, in the order sent; its size is therefore the number of
    // batches.
    QList<QJsonArray> importBatches() const {
        QList<QJsonArray> batches;
        for (const QJsonObject& request : requestsTo("POST", importPath)) batches.append(request["body"]["proxies"].toArray());
        return batches;
    }
};

}  // namespace

// ---- Import

TEST_F(SavedProxiesTest, AnImportGoesFiveHundredAtATimeAndReportsRefusalsByTheirPlaceInTheWholeList) {
    // 1234 entries make two full batches and a rest: 500 + 500 + 234.
    QList<ProxyParts> list = entries(1234);
    list[0].scheme.reset();                                        // takes the default scheme
    list[1] = ProxyParts{QStringLiteral("socks4"), QStringLiteral("u.example"), 99, QStringLiteral("u"), QStringLiteral("p")};
    list[2].username = QString();                                  // empty: left out
    list[2].password = QString();
    list[1003].host = QStringLiteral("gone.invalid");              // index 3 of the third batch
    list[1004].port.reset();                                       // sent as 0, which the service refuses

    const ProxyImportResult result = run(proxies().importSavedProxies(list, QStringLiteral("socks5")));

    const QList<QJsonArray> batches = importBatches();
    ASSERT_EQ(batches.size(), 3);
    EXPECT_EQ(batches[0].size(), 500);
    EXPECT_EQ(batches[1].size(), 500);
    EXPECT_EQ(batches[2].size(), 234);
    // The comparison is exact, so a user name or password key sent without a value would fail it.
    // The scheme is the default handed to the import, as this entry had none.
    EXPECT_EQ(batches[0][0].toObject(),
              (QJsonObject{{"scheme", "socks5"}, {"host", "h0.example"}, {"port", 1000}}));
    EXPECT_EQ(batches[0][1].toObject(),   // the stand-in's log masks passwords
              (QJsonObject{{"scheme", "socks4"}, {"host", "u.example"}, {"port", 99}, {"username", "u"}, {"password", "***"}}));
    EXPECT_EQ(batches[0][2].toObject().keys(), (QStringList{"host", "port", "scheme"}));
    // Entry 1004 of the list is number 4 of the third batch, which starts at 1000.
    EXPECT_EQ(batches[2][4].toObject()["port"], 0);
    EXPECT_EQ(batches[2][0].toObject()["host"], "h1000.example");

    ASSERT_EQ(result.failed.size(), 2);
    // The service counts within a batch and the result within the whole list: 3 in the third batch
    // becomes 2 * 500 + 3 = 1003.
    EXPECT_EQ(result.failed[0].index, 1003);
    EXPECT_EQ(result.failed[0].message, QStringLiteral("The host gone.invalid does not resolve."));
    EXPECT_EQ(result.failed[1].index, 1004);
    // Refused entries count as answered too: 1232 created and 2 failed.
    EXPECT_EQ(result.answered, 1234);
    ASSERT_EQ(result.created.size(), 1232);
    EXPECT_EQ(result.created.first().host, "h0.example");
    EXPECT_EQ(result.created.first().scheme, "socks5");
    EXPECT_EQ(result.created.last().host, "h1233.example");

    // The last created first, then the list as it was.
    const QList<SavedProxy>& saved = proxies().savedProxies();
    // 1232 new entries and the 2 seeds. That this equals the number of entries imported is a
    // coincidence.
    ASSERT_EQ(saved.size(), 1234);
    EXPECT_EQ(saved.first().host, "h1233.example");
    // The created ones fill places 0 to 1231 in reverse order, so the first of the import stands
    // last among them.
    EXPECT_EQ(saved[1231].host, "h0.example");
    EXPECT_EQ(saved[1232].id, "px-office");
    EXPECT_EQ(saved.last().id, "px-home");
}

TEST_F(SavedProxiesTest, AFailedBatchListsWhatTheBatchesBeforeItCreatedAndSaysHowFarTheyGot) {
    standin().script("POST", importPath, QJsonArray{QJsonObject{{"pass", true}}, error(503, "unavailable")});
    const int before = notices;
    try {
        run(proxies().importSavedProxies(entries(700), QStringLiteral("http")));
        ADD_FAILURE() << "the import succeeded";
    } catch (const ProxyImportStopped& stopped) {
        // The exception carries the failing batch's status along with the result of the batches
        // before it, from which a caller can tell where to go on: at entry 500.
        EXPECT_EQ(stopped.status(), 503);
        EXPECT_EQ(stopped.done().answered, 500);
        EXPECT_EQ(stopped.done().created.size(), 500);
        EXPECT_TRUE(stopped.done().failed.isEmpty());
    }
    // Includes the batch that failed. Nothing is sent again by itself.
    EXPECT_EQ(importBatches().size(), 2);
    // Listed at once, so that a retry of the rest cannot make them twice.
    ASSERT_EQ(proxies().savedProxies().size(), 502);
    // Entry 499 is the last one of the batch that succeeded, so it stands at the top.
    EXPECT_EQ(proxies().savedProxies().first().host, "h499.example");
    EXPECT_GT(notices, before);
}

TEST_F(SavedProxiesTest, AnUnreadableAnswerToALaterBatchStillSaysWhatTheEarlierOnesCreated) {
    // Two ways for an answer to be unreadable: a number where the created entries are expected,
    // and text where the refusals are.
    const QJsonObject bodies[] = {QJsonObject{{"created", 5}}, QJsonObject{{"failed", "all"}}};
    for (const QJsonObject& body : bodies) {
        SCOPED_TRACE(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
        // Both rounds work on the same list, which grows from 2 to 502 and then to 1002, so the
        // growth is measured from here.
        const qsizetype listed = proxies().savedProxies().size();
        standin().script("POST", importPath, QJsonArray{QJsonObject{{"pass", true}}, QJsonObject{{"status", 200}, {"body", body}}});
        try {
            run(proxies().importSavedProxies(entries(501), QStringLiteral("http")));
            ADD_FAILURE() << "the import succeeded";
        } catch (const ProxyImportStopped& stopped) {
            EXPECT_EQ(stopped.done().answered, 500);
            EXPECT_EQ(stopped.done().created.size(), 500);
            // The service answered 200, so there is no failing status to pass on and 0 is
            // reported. The reading error is kept as the cause.
            EXPECT_EQ(stopped.status(), 0);
            EXPECT_FALSE(stopped.message().isEmpty());
            EXPECT_TRUE(stopped.cause());
        }
        EXPECT_EQ(proxies().savedProxies().size(), listed + 500);
    }
}

TEST_F(SavedProxiesTest, RefusalsPointingOutsideTheirBatchAreSkipped) {
    // The second batch holds one entry: index 1 is past its end, and must not name entry 501.
    const QJsonObject answer{{"created", QJsonArray{}},
                             {"failed", QJsonArray{QJsonObject{{"index", 1e19}, {"message", "far"}},
                                                   QJsonObject{{"index", -1e19}, {"message", "before"}},
                                                   QJsonObject{{"index", -1}, {"message", "just before"}},
                                                   QJsonObject{{"index", 1}, {"message", "past"}},
                                                   QJsonObject{{"index", 0}, {"message", "bad port"}}}}};
    standin().script("POST", importPath, QJsonArray{QJsonObject{{"pass", true}}, QJsonObject{{"body", answer}}});
    const ProxyImportResult result = run(proxies().importSavedProxies(entries(501), QStringLiteral("http")));
    ASSERT_EQ(result.failed.size(), 1);
    // Index 0 of the second batch, after the 500 entries of the first.
    EXPECT_EQ(result.failed[0].index, 500);
    EXPECT_EQ(result.failed[0].message, "bad port");
}

TEST_F(SavedProxiesTest, AFirstBatchThatFailsChangesNothing) {
    standin().script("POST", importPath, QJsonArray{error(503, "unavailable")});
    try {
        run(proxies().importSavedProxies(entries(3), QStringLiteral("http")));
        ADD_FAILURE() << "the import succeeded";
    } catch (const ProxyImportStopped& stopped) {
        // A failure in the very first batch is thrown as the same type, with an empty result, so
        // callers need just one way of handling a stopped import.
        EXPECT_EQ(stopped.done().answered, 0);
        EXPECT_TRUE(stopped.done().created.isEmpty());
    }
    EXPECT_EQ(listedIds(), seedIds);
}

TEST_F(SavedProxiesTest, AnEmptyImportSendsNothing) {
    // With no entries there is no batch, so the call ends normally with an empty result.
    const ProxyImportResult result = run(proxies().importSavedProxies({}, QStringLiteral("http")));
    EXPECT_TRUE(result.created.isEmpty());
    EXPECT_TRUE(importBatches().isEmpty());
}

// ---- Add, change, remove

TEST_F(SavedProxiesTest, AnAddedProxyComesFirstAndSendsOnlyTheCredentialsGiven) {
    const SavedProxy added =
        run(proxies().addSavedProxy("new.proxy.example", 3128, "http", std::nullopt, QStringLiteral("secret"), "New one"));
    EXPECT_FALSE(added.id.isEmpty());
    EXPECT_EQ(added.label(), "New one");
    EXPECT_TRUE(added.hasPassword);
    // The new entry goes to the front without the list being loaded again by the test, matching
    // the newest-first order of the seeds.
    EXPECT_EQ(listedIds(), (QStringList{added.id, "px-office", "px-home"}));
    ASSERT_NE(proxies().savedProxyOrNull(added.id), nullptr);
    EXPECT_EQ(proxies().savedProxyOrNull(added.id)->host, "new.proxy.example");
    EXPECT_EQ(proxies().savedProxyOrNull("px-none"), nullptr);
    const QJsonObject body = requestsTo("POST", "/v1/proxies").first()["body"].toObject();
    EXPECT_FALSE(body.contains("username"));
    EXPECT_EQ(body["name"], "New one");
}

TEST_F(SavedProxiesTest, ARefusedAddReachesTheCallerAndListsNothing) {
    // Port 0 is sent as it is and refused by the service. The entry is listed only after a
    // successful answer, so there is nothing to take back.
    const ApiException refused = refusal(proxies().addSavedProxy("p.example", 0, "http", std::nullopt, std::nullopt));
    EXPECT_EQ(refused.code(), "invalid_proxy");
    EXPECT_EQ(listedIds(), seedIds);
}

TEST_F(SavedProxiesTest, AChangeReplacesTheEntryAndReportsEachPhoneUsingIt) {
    use("ph-1001", "px-office");   // online
    use("ph-1002", "px-office");   // offline: takes it when it starts
    // One result comes back for each phone using the proxy. An offline phone is reported with a
    // message, yet the change as a whole succeeds.
    const QList<ProxyDeviceApply> applies =
        run(proxies().updateSavedProxy("px-office", "gate2.proxy.example", "Office gate", 8081, "http", "office", std::nullopt));
    ASSERT_EQ(applies.size(), 2);
    EXPECT_FALSE(applies[0].applyError.has_value());
    EXPECT_EQ(applies[1].applyError, QStringLiteral("The phone is offline; it takes the change when it starts."));
    const SavedProxy* changed = proxies().savedProxyOrNull("px-office");
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->host, "gate2.proxy.example");
    EXPECT_TRUE(changed->hasPassword);   // no password sent: the stored one stays
    // The changed entry keeps its place; it does not move to the front as an added one does.
    EXPECT_EQ(listedIds(), seedIds);
    // The phone's own proxy has the new port as well, even though that phone is offline.
    EXPECT_EQ(run(proxies().loadProxy("ph-1002"))->port, 8081);
}

TEST_F(SavedProxiesTest, AChangeAnsweredWithoutAnIdLeavesTheEntryAsItWas) {
    // A copy, because a pointer to the entry would compare it with itself after the call.
    const SavedProxy before = *proxies().savedProxyOrNull("px-office");
    // The proxy in this answer has an empty id, so it cannot be matched to an entry and is not
    // taken over. The results for the phones in the same answer are still read and returned.
    standin().script("PATCH", "/v1/proxies/px-office",
                     QJsonArray{QJsonObject{{"body", QJsonObject{{"proxy", QJsonObject{{"id", ""}, {"host", "x.example"}}},
                                                                 {"devices", QJsonArray{QJsonObject{{"apply_error", "busy"}}}}}}}});
    const int seen = notices;
    const QList<ProxyDeviceApply> applies =
        run(proxies().updateSavedProxy("px-office", "x.example", "", 1, "http", std::nullopt, QString()));
    EXPECT_EQ(applies, QList<ProxyDeviceApply>{ProxyDeviceApply{QStringLiteral("busy")}});
    EXPECT_EQ(*proxies().savedProxyOrNull("px-office"), before);
    // The change is announced once even though the entry stays the same.
    EXPECT_EQ(notices, seen + 1);
}

TEST_F(SavedProxiesTest, AnEmptiedPasswordIsSentAsEmptyAndRemovesTheStoredOne) {
    ASSERT_TRUE(proxies().savedProxyOrNull("px-office")->hasPassword);
    // The password has three cases: no value keeps the stored one, an empty text removes it, and
    // other text replaces it. Treating empty as not given would make a password impossible to
    // remove.
    run(proxies().updateSavedProxy("px-office", "gate.proxy.example", "Office", 8080, "http", "office", QStringLiteral("")));
    const SavedProxy* changed = proxies().savedProxyOrNull("px-office");
    ASSERT_NE(changed, nullptr);
    EXPECT_FALSE(changed->hasPassword);
    // The stand-in keeps a stored password unless one is sent, so only a sent "" removes it.
    EXPECT_TRUE(requestsTo("PATCH", "/v1/proxies/px-office").first()["body"].toObject().contains("password"));
}

TEST_F(SavedProxiesTest, ARefusedChangeLeavesTheEntryAsItWas) {
    const SavedProxy before = *proxies().savedProxyOrNull("px-office");
    const ApiException refused =
        refusal(proxies().updateSavedProxy("px-office", "gate.invalid", "Office", 8080, "http", "office", std::nullopt));
    EXPECT_EQ(refused.code(), "invalid_proxy");
    EXPECT_EQ(*proxies().savedProxyOrNull("px-office"), before);
    EXPECT_EQ(listedIds(), seedIds);
}

TEST_F(SavedProxiesTest, AProxyInUseIsRemovedOnlyWithItsPhones) {
    use("ph-1001", "px-office");
    // Without the second argument set, the service refuses to remove a proxy that a phone uses,
    // and the entry must stay listed.
    EXPECT_TRUE(refusal(proxies().deleteSavedProxy("px-office", false)).isProxyInUse());
    EXPECT_EQ(listedIds(), seedIds);

    const QList<ProxyDeviceApply> applies = run(proxies().deleteSavedProxy("px-office", true));
    EXPECT_EQ(applies.size(), 1);
    EXPECT_EQ(listedIds(), QStringList{"px-home"});
    // The phone has lost its proxy along with the saved entry.
    EXPECT_FALSE(run(proxies().loadProxy("ph-1001")).has_value());
    // The refused attempt was logged first, so the request with detach is the last one.
    EXPECT_EQ(requestsTo("DELETE", "/v1/proxies/px-office").last()["query"], "detach=true");

    run(proxies().deleteSavedProxy("px-home", false));
    EXPECT_TRUE(listedIds().isEmpty());
    // When phones are not to be detached the query is left out altogether; "detach=false" is not
    // sent.
    EXPECT_EQ(requestsTo("DELETE", "/v1/proxies/px-home").last()["query"], "");
}

TEST_F(SavedProxiesTest, ADeleteRemovesEveryEntryWithThatId) {
    const QJsonObject twice{{"id", "px-twin"}, {"host", "twin.example"}, {"port", 80}, {"scheme", "http"}};
    standin().script("GET", "/v1/proxies",
                     QJsonArray{QJsonObject{{"body", QJsonObject{{"items", QJsonArray{twice, twice, QJsonObject{{"id", "px-home"}}}}}}}});
    run(proxies().loadSavedProxies());
    ASSERT_EQ(listedIds(), (QStringList{"px-twin", "px-twin", "px-home"}));
    standin().script("DELETE", "/v1/proxies/px-twin", QJsonArray{QJsonObject{{"body", QJsonObject{{"devices", QJsonArray{}}}}}});
    run(proxies().deleteSavedProxy("px-twin", false));
    EXPECT_EQ(listedIds(), QStringList{"px-home"});
}

TEST_F(SavedProxiesTest, NothingIsSentOrLoadedOnceTheSessionEnded) {
    run(state.signOutApp(true));
    EXPECT_TRUE(proxies().savedProxies().isEmpty());
    // Moves the start of what requestsTo looks at, so the load done in SetUp does not count in the
    // checks at the end.
    firstRequest = standin().requests().size();
    const int seen = notices;

    // After the session has ended a load returns quietly and announces nothing, whereas the calls
    // that change something throw, since their callers would otherwise take them as done.
    run(proxies().loadSavedProxies());
    EXPECT_TRUE(proxies().savedProxies().isEmpty());
    // No value means not known: the sign-out has cleared what the load in SetUp found out.
    EXPECT_FALSE(proxies().savedProxiesAvailable().has_value());
    EXPECT_EQ(notices, seen);

    EXPECT_THROW(run(proxies().importSavedProxies(entries(1), QStringLiteral("http"))), StateDisposed);
    EXPECT_THROW(run(proxies().addSavedProxy("p.example", 80, "http", std::nullopt, std::nullopt)), StateDisposed);
    EXPECT_THROW(run(proxies().updateSavedProxy("px-office", "p.example", "", 80, "http", std::nullopt, std::nullopt)),
                 StateDisposed);
    EXPECT_THROW(run(proxies().deleteSavedProxy("px-office", true)), StateDisposed);
    // Each call must stop before its request goes out; throwing after sending would still have
    // changed the account.
    EXPECT_TRUE(requestsTo("GET", "/v1/proxies").isEmpty());
    EXPECT_TRUE(requestsTo("POST", importPath).isEmpty());
    EXPECT_TRUE(requestsTo("POST", "/v1/proxies").isEmpty());
    EXPECT_TRUE(requestsTo("PATCH", "/v1/proxies/px-office").isEmpty());
    EXPECT_TRUE(requestsTo("DELETE", "/v1/proxies/px-office").isEmpty());
}

// ---- Load

TEST_F(SavedProxiesTest, ALoadLeavesOutEntriesWithoutAnId) {
    // An empty id and a missing one are treated alike. Neither entry could be changed or removed
    // later, as both actions go by id.
    const QJsonArray items{QJsonObject{{"id", ""}, {"host", "blank.example"}, {"port", 80}},
                           QJsonObject{{"host", "none.example"}, {"port", 80}},
                           QJsonObject{{"id", "px-kept"}, {"host", "kept.example"}, {"port", 80}}};
    standin().script("GET", "/v1/proxies", QJsonArray{QJsonObject{{"body", QJsonObject{{"items", items}}}}});
    run(proxies().loadSavedProxies());
    EXPECT_EQ(listedIds(), QStringList{"px-kept"});
    EXPECT_EQ(proxies().savedProxiesAvailable(), true);
}

TEST_F(SavedProxiesTest, AFailedLoadKeepsTheListAndSaysWhyUntilALoadSucceeds) {
    standin().script("GET", "/v1/proxies", QJsonArray{error(503, "unavailable")});
    const int seen = notices;
    run(proxies().loadSavedProxies());
    EXPECT_EQ(listedIds(), seedIds);
    // The text comes from the scripted error and is kept as the reason to show.
    EXPECT_EQ(proxies().savedProxiesError(), QStringLiteral("refused"));
    // Still true from the load in SetUp: a 503 says nothing about whether the feature exists.
    EXPECT_EQ(proxies().savedProxiesAvailable(), true);
    EXPECT_FALSE(proxies().savedProxiesLoading());
    EXPECT_GT(notices, seen);

    // The single scripted answer is used up, so this load succeeds, and it has to clear the old
    // reason.
    run(proxies().loadSavedProxies());
    EXPECT_FALSE(proxies().savedProxiesError().has_value());
    EXPECT_EQ(listedIds(), seedIds);
}

TEST_F(SavedProxiesTest, AMissingRouteHidesTheFeatureAndLeavesTheListAsItWas) {
    standin().script("GET", "/v1/proxies", QJsonArray{error(404, "unknown")});
    run(proxies().loadSavedProxies());
    // A 404 is taken as the service not having the feature, so it sets this to false and leaves no
    // error, unlike the 503 above.
    EXPECT_EQ(proxies().savedProxiesAvailable(), false);
    EXPECT_FALSE(proxies().savedProxiesError().has_value());
    EXPECT_EQ(listedIds(), seedIds);
    EXPECT_FALSE(proxies().savedProxiesLoading());
}
