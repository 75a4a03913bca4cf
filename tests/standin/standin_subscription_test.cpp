#include "service_test.h"

#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

using namespace standin_test;

namespace {

constexpr qint64 seedWallet = 500;   // the seed's balance of the demo account
constexpr qint64 liteWeekCents = 196;     // a week of Lite on the stand-in
constexpr qint64 liteMonthCents = 599;
const QString shopPath = QStringLiteral("/v1/devices/ph-1002");   // the demo account's week of Lite

class StandinSubscription : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        token_ = signIn().access;
    }

    // A request as the client sends it, with an Idempotency-Key when one is given.
    Answer send(const QByteArray& method, const QString& path, const std::optional<QJsonObject>& body, const QString& key = {}) {
        QNetworkRequest request(standin().url().resolved(QUrl(path)));
        request.setRawHeader("authorization", "Bearer " + token_.toLatin1());
        if (!key.isEmpty()) request.setRawHeader("idempotency-key", key.toLatin1());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
        const QByteArray bytes = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
        std::unique_ptr<QNetworkReply> reply(network_.sendCustomRequest(request, method, bytes));
        EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.json = QJsonDocument::fromJson(answer.body).object();
        return answer;
    }
    qint64 wallet() { return get("/v1/billing/wallet", token_).json.value("balance_cents").toInteger(); }
    QJsonObject subscription() { return get(shopPath, token_).json.value("subscription").toObject(); }
    QString phoneState() { return get(shopPath, token_).json.value("device").toObject().value("state").toString(); }

    QString token_;
};

}  // namespace

TEST_F(StandinSubscription, AChangeSetsTheSwitchAndTheTermOfRenewalsToCome) {
    const QString renewsOn = subscription().value("renews_on").toString();
    const Answer changed = send("PATCH", shopPath + "/subscription", QJsonObject{{"auto_renew", false}, {"term", "month"}});
    ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
    EXPECT_FALSE(changed.at("subscription.auto_renew").toBool(true));
    EXPECT_EQ(changed.at("subscription.term").toString(), QStringLiteral("month"));
    EXPECT_EQ(changed.at("subscription.price_cents").toInteger(), liteMonthCents);
    EXPECT_EQ(subscription().value("renews_on").toString(), renewsOn);   // the paid period stays
    EXPECT_EQ(wallet(), seedWallet);
}

TEST_F(StandinSubscription, ABadChangeIsRefusedWholeAndAnotherAccountsPhoneIsNotFound) {
    struct Case {
        const char* what;
        QJsonObject body;
        const char* field;
    };
    const Case cases[] = {
        {"unknown term", {{"auto_renew", false}, {"term", "fortnight"}}, "term"},
        {"switch as text", {{"auto_renew", "no"}, {"term", "month"}}, "auto_renew"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer refused = send("PATCH", shopPath + "/subscription", c.body);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.at("error.details.field").toString(), QString::fromLatin1(c.field));
        EXPECT_TRUE(subscription().value("auto_renew").toBool());
        EXPECT_EQ(subscription().value("term").toString(), QStringLiteral("week"));
    }
    EXPECT_EQ(send("PATCH", "/v1/devices/ph-2001/subscription", QJsonObject{{"auto_renew", false}}).status, 404);
}

TEST_F(StandinSubscription, TooSmallABalanceIsRefusedWithTheShortfall) {
    standin().control("wallet", QJsonObject{{"account", demoEmail}, {"balance_cents", 50}});
    const Answer refused = send("POST", shopPath + "/subscription/extend", QJsonObject{{"term", "month"}});
    EXPECT_EQ(refused.status, 402);
    EXPECT_EQ(refused.errorCode(), QStringLiteral("insufficient_balance"));
    EXPECT_EQ(refused.at("error.details.short_cents").toInteger(), liteMonthCents - 50);
    EXPECT_EQ(wallet(), 50);
}

TEST_F(StandinSubscription, AKeyedRequestSentAgainIsAnsweredAsBeforeAndPaidOnce) {
    const Answer first = send("POST", shopPath + "/subscription/extend", QJsonObject{{"term", "week"}}, "idem_ext");
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    const Answer again = send("POST", shopPath + "/subscription/extend", QJsonObject{{"term", "week"}}, "idem_ext");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.json, first.json);
    EXPECT_EQ(wallet(), seedWallet - liteWeekCents);
    EXPECT_EQ(send("POST", shopPath + "/subscription/extend", QJsonObject{{"term", "day"}}, "idem_ext").errorCode(),
              QStringLiteral("idempotency_conflict"));
    EXPECT_EQ(send("POST", shopPath + "/subscription/renew", std::nullopt, "idem_ext").errorCode(),
              QStringLiteral("idempotency_conflict"));
    // Without a key every request counts.
    send("POST", shopPath + "/subscription/extend", QJsonObject{{"term", "week"}});
    EXPECT_EQ(wallet(), seedWallet - 2 * liteWeekCents);
}

TEST_F(StandinSubscription, AKeyedRefusalIsNotKeptSoTheRequestMaySucceedOnceFunded) {
    standin().control("wallet", QJsonObject{{"account", demoEmail}, {"balance_cents", 0}});
    EXPECT_EQ(send("POST", shopPath + "/subscription/renew", std::nullopt, "idem_renew").status, 402);
    standin().control("wallet", QJsonObject{{"account", demoEmail}, {"balance_cents", seedWallet}});
    EXPECT_EQ(send("POST", shopPath + "/subscription/renew", std::nullopt, "idem_renew").status, 200);
    EXPECT_EQ(wallet(), seedWallet - liteWeekCents);
}

// Extending a running phone puts the new term after the paid time: the running term keeps its
// own term and price, and only what was just paid comes back on a refund.
TEST_F(StandinSubscription, AnExtensionIsAPaidAheadLegAndTheRunningTermKeepsWhatItWasPaid) {
    struct Case {
        const char* phone;
        const char* term;
    };
    const Case cases[] = {
        {"ph-1001", "day"},     // a month with 20 days left, extended by a shorter term
        {"ph-1002", "month"},   // a week with 4 days left, extended by a longer one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phone);
        const QString path = QStringLiteral("/v1/devices/%1").arg(QLatin1String(c.phone));
        standin().control("wallet", QJsonObject{{"account", demoEmail}, {"balance_cents", 5000}});
        const QJsonObject before = get(path + "/subscription/refund", token_).json;
        const QString renewsOn = get(path, token_).json.value("subscription").toObject().value("renews_on").toString();
        ASSERT_TRUE(before.value("unused").toArray().isEmpty());
        const QJsonObject running = before.value("current").toObject();
        ASSERT_NE(running.value("term").toString(), QLatin1String(c.term));

        const Answer extended = send("POST", path + "/subscription/extend", QJsonObject{{"term", c.term}});
        ASSERT_EQ(extended.status, 200) << extended.body.toStdString();
        EXPECT_EQ(extended.at("subscription.term").toString(), QLatin1String(c.term));   // what renewals pay for
        const qint64 paid = 5000 - wallet();
        ASSERT_GT(paid, 0);

        const QJsonObject quote = get(path + "/subscription/refund", token_).json;
        EXPECT_EQ(quote.value("current").toObject(), running);
        const QJsonArray unused = quote.value("unused").toArray();
        ASSERT_EQ(unused.size(), 1);
        EXPECT_EQ(unused[0]["term"].toString(), QLatin1String(c.term));
        EXPECT_EQ(unused[0]["paid_cents"].toInteger(), paid);
        EXPECT_EQ(unused[0]["refund_cents"].toInteger(), paid);
        EXPECT_EQ(unused[0]["starts_on"].toString(), renewsOn);
        EXPECT_EQ(quote.value("ends_on_if_unused_refunded").toString(), renewsOn);
        // A term waiting to start is priced on the plan it was bought on: it goes back first.
        EXPECT_EQ(send("POST", path + "/subscription/upgrade", QJsonObject{{"plan_id", "pro"}}).errorCode(),
                  QStringLiteral("unused_time_first"));

        const Answer refunded = send("POST", path + "/subscription/refund", QJsonObject{{"scope", "unused"}});
        ASSERT_EQ(refunded.status, 200) << refunded.body.toStdString();
        EXPECT_EQ(refunded.at("refunded_cents").toInteger(), paid);
        EXPECT_EQ(refunded.at("subscription.renews_on").toString(), renewsOn);
        EXPECT_EQ(wallet(), 5000);
        // The running term is still quoted as it was paid.
        EXPECT_EQ(get(path + "/subscription/refund", token_).json.value("current").toObject(), running);
    }
}

TEST_F(StandinSubscription, ARenewedExpiredPhoneIsSetUpAgainAndComesOnlineOnTheTimers) {
    standin().control("phone_state", QJsonObject{{"id", "ph-1002"}, {"state", "expired"}, {"renews_in_days", -1}, {"retained_days", 6}});
    EXPECT_TRUE(subscription().value("retained_until").isString());
    const Answer renewed = send("POST", shopPath + "/subscription/renew", std::nullopt);
    ASSERT_EQ(renewed.status, 200) << renewed.body.toStdString();
    EXPECT_TRUE(renewed.at("subscription.retained_until").isNull());
    EXPECT_EQ(phoneState(), QStringLiteral("provisioning"));
    for (int step = 0; step < 20 && phoneState() != u"online"; ++step) standin().advance(std::chrono::seconds(1));
    EXPECT_EQ(phoneState(), QStringLiteral("online"));
    EXPECT_EQ(wallet(), seedWallet - liteWeekCents);
}

TEST_F(StandinSubscription, ExtendingStartsAPhoneStoppedOnlyForAnUnpaidRenewal) {
    struct Case {
        const char* reason;
        const char* afterwards;
    };
    const Case cases[] = {
        {"dunning_exhausted", "online"},
        {"wallet_owing", "suspended"},   // the owing balance is what stops it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        standin().control("phone_state", QJsonObject{{"id", "ph-1002"}, {"state", "suspended"}, {"suspension_reason", c.reason}});
        const Answer extended = send("POST", shopPath + "/subscription/extend", QJsonObject{{"term", "week"}});
        ASSERT_EQ(extended.status, 200) << extended.body.toStdString();
        for (int step = 0; step < 20 && phoneState() != u"online"; ++step) standin().advance(std::chrono::seconds(1));
        EXPECT_EQ(phoneState(), QString::fromLatin1(c.afterwards));
    }
}
