#include "service_test.h"

#include <QJsonArray>

#include <iterator>

using namespace standin_test;

namespace {

class StandinCatalogue : public ServiceTest {};

TEST_F(StandinCatalogue, PlansCarryAPricePerTerm) {
    const QJsonArray plans = get("/v1/plans").json.value("plans").toArray();
    QStringList ids;
    for (const QJsonValue& plan : plans) ids.append(plan["id"].toString());
    EXPECT_EQ(ids, (QStringList{"lite", "cloud", "pro", "gaming"}));

    const QJsonObject cloud = plans[1].toObject();
    EXPECT_EQ(cloud.value("price_cents").toInteger(), 999);
    EXPECT_EQ(cloud.value("popular"), QJsonValue(true));
    struct Case {
        const char* term;
        int days;
        qint64 cents;
    };
    const Case cases[] = {{"day", 1, 62}, {"month", 30, 999}, {"year", 365, 9724}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        bool found = false;
        for (const QJsonValue& term : cloud.value("terms").toArray()) {
            if (term["term"]["id"].toString() != c.term) continue;
            found = true;
            EXPECT_EQ(term["term"]["days"].toInt(), c.days);
            EXPECT_EQ(term["price_cents"].toInteger(), c.cents);
        }
        EXPECT_TRUE(found);
    }
}

// The seed sells what the client shows before the service's catalogue arrives, so the demo
// run and the tests see the same plans and regions either way.
TEST_F(StandinCatalogue, TheSeedCatalogueIsTheClientsBuiltInOne) {
    struct PlanCase {
        const char* id;
        const char* name;
        int vcpu, ramGb, storageGb;
        qint64 priceCents;
        bool popular;
        QStringList androidVersions;
        bool root;
        int fps;
    };
    const QStringList both{"Android 15", "Android 14"};
    const PlanCase plans[] = {
        {"lite", "Lite", 2, 2, 16, 599, false, {"Android 14"}, false, 30},
        {"cloud", "Cloud", 3, 4, 32, 999, true, both, true, 30},
        {"pro", "Pro", 6, 8, 64, 1799, false, both, true, 30},
        {"gaming", "Gaming", 8, 12, 128, 3199, false, both, true, 60},
    };
    const QJsonArray served = get("/v1/plans").json.value("plans").toArray();
    ASSERT_EQ(served.size(), qsizetype(std::size(plans)));
    for (qsizetype i = 0; i < served.size(); ++i) {
        const PlanCase& c = plans[i];
        SCOPED_TRACE(c.id);
        const QJsonObject plan = served[i].toObject();
        EXPECT_EQ(plan["id"].toString(), c.id);
        EXPECT_EQ(plan["name"].toString(), c.name);
        EXPECT_EQ(plan["vcpu"].toInt(), c.vcpu);
        EXPECT_EQ(plan["ram_gb"].toInt(), c.ramGb);
        EXPECT_EQ(plan["storage_gb"].toInt(), c.storageGb);
        EXPECT_EQ(plan["price_cents"].toInteger(), c.priceCents);
        EXPECT_EQ(plan["popular"], QJsonValue(c.popular));
        EXPECT_EQ(plan["android_versions"].toArray(), QJsonArray::fromStringList(c.androidVersions));
        EXPECT_EQ(plan["root_available"], QJsonValue(c.root));
        EXPECT_EQ(plan["stream_fps"].toInt(), c.fps);
    }

    struct RegionCase {
        const char* code;
        const char* name;
        const char* zone;
        bool available;
        QJsonValue probeUrl;
        QJsonValue message;
    };
    const QJsonValue none(QJsonValue::Undefined);
    const QJsonValue closed(QStringLiteral("Servers aren't available in this region right now."));
    const RegionCase regions[] = {
        {"US", "USA", "US-EAST", true, QStringLiteral("demo"), none},
        {"EU", "Europe", "EU-CENTRAL", false, none, closed},
        {"SG", "Singapore", "AP-SOUTHEAST", false, none, closed},
    };
    const QJsonArray listed = get("/v1/regions").json.value("regions").toArray();
    ASSERT_EQ(listed.size(), qsizetype(std::size(regions)));
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const RegionCase& c = regions[i];
        SCOPED_TRACE(c.code);
        const QJsonObject region = listed[i].toObject();
        EXPECT_EQ(region["code"].toString(), c.code);
        EXPECT_EQ(region["name"].toString(), c.name);
        EXPECT_EQ(region["zone"].toString(), c.zone);
        EXPECT_EQ(region["available"], QJsonValue(c.available));
        EXPECT_EQ(region["sold_out"].toBool(true), false);
        EXPECT_EQ(region["probe_url"], c.probeUrl);
        EXPECT_EQ(region["unavailable_message"], c.message);
    }
}

TEST_F(StandinCatalogue, RegionsComeWithIceServersAndPaymentOptionsWithTheirSwitches) {
    const Answer regions = get("/v1/regions");
    const QJsonArray list = regions.json.value("regions").toArray();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0]["code"].toString(), "US");
    EXPECT_EQ(list[0]["available"], QJsonValue(true));
    EXPECT_EQ(list[1]["available"], QJsonValue(false));
    EXPECT_FALSE(list[1]["unavailable_message"].toString().isEmpty());
    const QJsonArray ice = regions.json.value("ice_servers").toArray();
    ASSERT_FALSE(ice.isEmpty());
    EXPECT_TRUE(ice[0].isObject());

    const QJsonObject options = get("/v1/billing/payment-options").json.value("payment_options").toObject();
    EXPECT_TRUE(options.value("card").isBool());
    EXPECT_TRUE(options.value("play").isBool());
}

}  // namespace
