#include "service_test.h"

#include <QJsonArray>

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
