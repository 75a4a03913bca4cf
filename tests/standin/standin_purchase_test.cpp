#include "service_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

using namespace standin_test;

namespace {

constexpr qint64 demoWallet = 500;    // the seed's balance of the demo account
constexpr qint64 cloudMonth = 999;    // the seed price of a month of Cloud

class StandinPurchase : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        token_ = signIn().access;
    }

    // An order of one phone, as the client sends it.
    static QJsonObject order(const QString& name = QStringLiteral("New"), const QString& plan = QStringLiteral("cloud"),
                             const QString& term = QStringLiteral("month")) {
        return {{"plan", plan}, {"region", "US"}, {"term", term}, {"android_version", "15"}, {"name", name}};
    }

    // Builds the request by hand because it must carry the idempotency-key header, and blocks
    // until the reply has finished. When the connection closes without an HTTP answer the status
    // attribute is unset and reads as 0, which the lost-answer test relies on.
    Answer buy(const QJsonObject& body, const QString& key) {
        QNetworkRequest request(standin().url().resolved(QUrl(QStringLiteral("/v1/devices"))));
        request.setRawHeader("authorization", "Bearer " + token_.toLatin1());
        request.setRawHeader("idempotency-key", key.toLatin1());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
        std::unique_ptr<QNetworkReply> reply(network_.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
        EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.json = QJsonDocument::fromJson(answer.body).object();
        return answer;
    }

    qint64 wallet() { return get("/v1/billing/wallet", token_).json.value("balance_cents").toInteger(); }
    // Sets the balance rather than adding to it: fund(-100) on the seed's 500 leaves the account
    // owing 100, not holding 400. Negative amounts are allowed.
    void fund(qint64 cents) {
        standin().control("wallet", QJsonObject{{"account", demoEmail}, {"balance_cents", cents}});
    }
    qsizetype phones() { return get("/v1/devices", token_).json.value("devices").toArray().size(); }

    QString token_;
};

TEST_F(StandinPurchase, ARepeatedOrderIsOnePhoneChargedOnceAndAnotherOrderUnderItsKeyIsRefused) {
    fund(5000);
    const qsizetype before = phones();
    const Answer first = buy(order(), QStringLiteral("idem_one"));
    ASSERT_EQ(first.status, 201) << first.body.toStdString();
    EXPECT_EQ(wallet(), 5000 - cloudMonth);

    // Same key and same body: the repeat gets 201 and the same phone id, and the balance stays at
    // 5000 - 999 = 4001.
    const Answer again = buy(order(), QStringLiteral("idem_one"));
    ASSERT_EQ(again.status, 201);
    EXPECT_EQ(again.at("device.id"), first.at("device.id"));
    EXPECT_EQ(wallet(), 5000 - cloudMonth);

    // Same key but another name in the body, so this is a different order. It must be refused
    // instead of being answered with the first phone or creating a second.
    const Answer other = buy(order(QStringLiteral("Other")), QStringLiteral("idem_one"));
    EXPECT_EQ(other.status, 409);
    EXPECT_EQ(other.errorCode(), "idempotency_conflict");
    EXPECT_EQ(phones(), before + 1);
    EXPECT_EQ(wallet(), 5000 - cloudMonth);
}

// The answer is lost on the way back: the client repeats the order with its key and gets the
// phone it already paid for.
TEST_F(StandinPurchase, AnOrderWhoseAnswerWasLostIsAnsweredWithItsPhoneWhenRepeated) {
    fund(5000);
    const qsizetype before = phones();
    // Qt sends a request again once when its connection closes unanswered: both are lost.
    standin().control("drop_after", QJsonObject{{"path", "/v1/devices"}, {"times", 2}});
    // Status 0 means that no answer arrived, but the order itself was carried out. The repeat
    // below must therefore find its phone by the key, leaving one phone and one charge.
    EXPECT_EQ(buy(order(), QStringLiteral("idem_lost")).status, 0);
    const Answer repeated = buy(order(), QStringLiteral("idem_lost"));
    ASSERT_EQ(repeated.status, 201);
    EXPECT_EQ(phones(), before + 1);
    EXPECT_EQ(wallet(), 5000 - cloudMonth);
}

// Runs on the seed's balance without funding first, so the first shortfall is 999 - 500 = 499
// cents.
TEST_F(StandinPurchase, TooSmallABalanceIsRefusedWithTheShortfallAndTheOrderMayBeSentAgainOnceFunded) {
    const qsizetype before = phones();
    const Answer refused = buy(order(), QStringLiteral("idem_short"));
    EXPECT_EQ(refused.status, 402);
    EXPECT_EQ(refused.errorCode(), "insufficient_balance");
    EXPECT_EQ(refused.at("error.details.short_cents").toInteger(), cloudMonth - demoWallet);
    EXPECT_EQ(wallet(), demoWallet);
    EXPECT_EQ(phones(), before);

    // With 100 owed, the shortfall is 999 + 100 = 1099 cents.
    fund(-100);   // owing: the shortfall is what it takes to pay
    EXPECT_EQ(buy(order(), QStringLiteral("idem_short")).at("error.details.short_cents").toInteger(), cloudMonth + 100);

    // The same key is used as for the two refusals, so a refusal for lack of money must not be
    // remembered as the key's answer. A balance of exactly the price is enough and ends at 0.
    fund(cloudMonth);
    EXPECT_EQ(buy(order(), QStringLiteral("idem_short")).status, 201);
    EXPECT_EQ(wallet(), 0);
}

// Each coupon is tried twice, as a preview and in a real order, and both must agree on the
// outcome. Accepted coupons are then checked for their total, the amount charged and the price of
// the next renewal.
TEST_F(StandinPurchase, CouponsAreQuotedAndChargedOrRefusedWithTheirCode) {
    struct Case {
        const char* code;
        const char* plan;
        const char* term;
        int status;
        const char* error;            // "" when accepted
        qint64 total;
        const char* duration;
    };
    // Totals are in whole cents. FIRST50 brings 999 down to 500, a discount of 499, and FOREVER20
    // brings it down to 800, a discount of 199. PROYEAR appears twice because it holds for one
    // plan and term but not for another.
    const Case cases[] = {
        {"FIRST50", "cloud", "month", 201, "", 500, "once"},
        {"first50", "cloud", "month", 201, "", 500, "once"},   // codes are read in any case
        {"FOREVER20", "cloud", "month", 201, "", 800, "lifetime"},
        {"PROYEAR", "pro", "year", 201, "", 12257, "once"},
        {"PROYEAR", "cloud", "month", 422, "coupon_not_applicable", 0, ""},
        {"NOSUCHCODE", "cloud", "month", 400, "coupon_invalid", 0, ""},
        {"REVOKED", "cloud", "month", 400, "coupon_invalid", 0, ""},
        {"SPRING24", "cloud", "month", 400, "coupon_expired", 0, ""},
        {"USEDUP", "cloud", "month", 409, "coupon_used", 0, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.plan + " " + c.term);
        // Sets the balance afresh for each case, so the wallet checks do not depend on what
        // earlier cases spent.
        fund(100'000);
        const Answer quote =
            post("/v1/billing/coupons/preview", QJsonObject{{"code", c.code}, {"plan", c.plan}, {"term", c.term}}, token_);
        QJsonObject body = order(QStringLiteral("Coupon %1").arg(++n), c.plan, c.term);
        body.insert("coupon", c.code);
        // n was raised while the body was built, so name and key carry the same number. Each case
        // needs its own key, or it would count as a repeat of, or a conflict with, an earlier
        // order.
        const Answer bought = buy(body, QStringLiteral("idem_coupon_%1").arg(n));
        EXPECT_EQ(bought.status, c.status);
        // A refused coupon must give the same error in both places and charge nothing. There is no
        // phone to look at, so the price checks are skipped.
        if (*c.error) {
            EXPECT_EQ(quote.errorCode(), c.error);
            EXPECT_EQ(bought.errorCode(), c.error);
            EXPECT_EQ(wallet(), 100'000);
            continue;
        }
        ASSERT_EQ(quote.status, 200);
        EXPECT_EQ(quote.json.value("total_cents").toInteger(), c.total);
        EXPECT_EQ(quote.json.value("duration").toString(), c.duration);
        EXPECT_EQ(wallet(), 100'000 - c.total);
        // A lifetime coupon's price holds at every renewal; another renews at the term's price.
        const Answer phone = get("/v1/devices/" + bought.at("device.id").toString(), token_);
        const qint64 renewal = phone.at("subscription.price_cents").toInteger();
        if (QLatin1String(c.duration) == u"lifetime") {
            EXPECT_EQ(renewal, c.total);
        } else {
            // Total and discount add up to the undiscounted price: 500 + 499 = 999 for FIRST50.
            // The lifetime coupon's phone renews at 800 instead.
            EXPECT_EQ(renewal, c.total + quote.json.value("discount_cents").toInteger());
        }
    }
}

// The shortfall is measured against the discounted total: 500 - 400 = 100. Measured against the
// full price it would be 599.
TEST_F(StandinPurchase, ACouponTooBigForTheWalletIsShortByItsTotal) {
    QJsonObject body = order();
    body.insert("coupon", "FIRST50");
    fund(400);
    const Answer refused = buy(body, QStringLiteral("idem_coupon_short"));
    EXPECT_EQ(refused.errorCode(), "insufficient_balance");
    EXPECT_EQ(refused.at("error.details.short_cents").toInteger(), 100);
}

TEST_F(StandinPurchase, ARegionWithoutRoomForThePlanRefusesItAndTheRegionsSayWhy) {
    fund(100'000);
    // The control merges into the region with this code instead of replacing it, so fields that
    // are not named here, such as the name, keep their values.
    standin().control("catalogue", QJsonObject{{"regions", QJsonArray{QJsonObject{{"code", "US"}, {"plans_sold_out", QJsonArray{"pro"}}}}}});
    const QJsonArray regions = get("/v1/regions").json.value("regions").toArray();
    ASSERT_FALSE(regions.isEmpty());
    EXPECT_EQ(regions[0]["code"], "US");
    EXPECT_EQ(regions[0]["plans_sold_out"].toArray(), QJsonArray{"pro"});
    EXPECT_EQ(regions[0]["name"], "USA");   // the rest of the region as it was

    const Answer pro = buy(order(QStringLiteral("P"), QStringLiteral("pro")), QStringLiteral("idem_pro"));
    EXPECT_EQ(pro.status, 409);
    EXPECT_EQ(pro.errorCode(), "capacity_unavailable");
    EXPECT_EQ(wallet(), 100'000);
    // The same region still sells the cloud plan, so a sold-out plan must not close the region to
    // others.
    EXPECT_EQ(buy(order(QStringLiteral("C")), QStringLiteral("idem_cloud")).status, 201);

    // No region available at all: every order is refused.
    standin().control("catalogue", QJsonObject{{"regions", QJsonArray{QJsonObject{{"code", "US"}, {"available", false}}}}});
    for (const QJsonValue& region : get("/v1/regions").json.value("regions").toArray())
        EXPECT_FALSE(region["available"].toBool()) << region["code"].toString().toStdString();
    EXPECT_EQ(buy(order(QStringLiteral("C2")), QStringLiteral("idem_cloud2")).errorCode(), "capacity_unavailable");

    // Resetting brings the seed's catalogue back. The regions are read without a token, so this
    // check does not depend on the earlier sign-in.
    standin().reset();
    EXPECT_TRUE(get("/v1/regions").json.value("regions").toArray().first().toObject().value("available").toBool());
}

// Changes one offer through the control, then follows it into the plan list and into a purchase,
// so the price shown and the price charged are checked against the same 750 cents.
TEST_F(StandinPurchase, ATermOnSaleIsListedWithItsListPriceAndChargedAtItsPrice) {
    standin().control("catalogue", QJsonObject{{"offers", QJsonArray{QJsonObject{{"plan", "cloud"},
                                                                                {"term", "week"},
                                                                                {"price_cents", 750},
                                                                                {"list_price_cents", 1000},
                                                                                {"on_sale", true},
                                                                                {"sale_label", ""}}}}});
    // Stays empty if the cloud plan or its week is not listed, and the price checks below then
    // fail.
    QJsonObject week;
    for (const QJsonValue& plan : get("/v1/plans").json.value("plans").toArray()) {
        // Offers are how the control is addressed; the change must show up in the plan's terms and
        // not as an extra field in the public list.
        EXPECT_FALSE(plan.toObject().contains("offers"));
        if (plan["id"] != "cloud") continue;
        for (const QJsonValue& term : plan["terms"].toArray())
            if (term["term"]["id"] == "week") week = term.toObject();
    }
    EXPECT_EQ(week.value("price_cents").toInteger(), 750);
    EXPECT_EQ(week.value("list_price_cents").toInteger(), 1000);
    EXPECT_TRUE(week.value("on_sale").toBool());
    EXPECT_EQ(week.value("display").toString(), "$7.50");

    // Funding exactly 750 makes the order a test of the price: at the list price of 1000 it would
    // be refused, and a lower charge would leave money in the wallet.
    fund(750);
    EXPECT_EQ(buy(order(QStringLiteral("W"), QStringLiteral("cloud"), QStringLiteral("week")), QStringLiteral("idem_week")).status, 201);
    EXPECT_EQ(wallet(), 0);

    // Sent as a plain call so that the control's own status can be read: an offer for an unknown
    // plan is answered with 400.
    const Answer unknown = call("POST", "/__standin/catalogue", QJsonObject{{"offers", QJsonArray{QJsonObject{{"plan", "none"}, {"term", "week"}}}}});
    EXPECT_EQ(unknown.status, 400);
}

TEST_F(StandinPurchase, RootOnAPlanWithoutItIsRefusedBeforeAnythingIsCharged) {
    fund(100'000);
    QJsonObject body = order(QStringLiteral("R"), QStringLiteral("lite"));
    body.insert("root", true);
    const Answer refused = buy(body, QStringLiteral("idem_root"));
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.errorCode(), "root_not_available");
    EXPECT_EQ(wallet(), 100'000);
    // The body differs from the refused one just in its plan, so the plan decides whether root can
    // be had. The new key keeps this order apart from the refused one.
    body.insert("plan", "cloud");
    EXPECT_EQ(buy(body, QStringLiteral("idem_root2")).status, 201);
}

}  // namespace
