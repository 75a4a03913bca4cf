#include "ops_fixture.h"

#include "api/rest_types.h"
#include "records/api_coupon_preview.h"
#include "records/api_invoice.h"
#include "records/api_payment_method.h"
#include "records/api_payment_options.h"
#include "records/api_plan.h"
#include "records/api_refund_quote.h"
#include "records/api_refund_result.h"
#include "records/api_region.h"
#include "records/api_share.h"
#include "records/api_share_invite.h"
#include "records/api_subscription.h"
#include "records/api_transfer.h"
#include "records/api_upgrade_quote.h"
#include "records/api_upgrade_result.h"
#include "records/api_wallet.h"
#include "records/wire_rules.h"

#include <QTimeZone>

#include <QJsonArray>

namespace test {
namespace {

using BillingOps = OpsTest;

const Recipient byMail{std::nullopt, QStringLiteral("friend@x.example")};

TEST_F(BillingOps, EverySharingAndTransferOperationGoesOutInItsShape) {
    const OpShape cases[] = {
        {"shares", [](PipelineApi& a) { return discard(a.deviceShares(phone)); }, "GET", "/v1/devices/a%2Fb/shares", nullptr},
        {"share by number", [](PipelineApi& a) {
             return discard(a.createShare(phone, {730152288405, QStringLiteral("friend@x.example")}, {.days = 7}));
         },
         "POST", "/v1/devices/a%2Fb/shares", R"({"account_number":730152288405,"expires_in_days":7})", true},
        {"share by e-mail without end", [](PipelineApi& a) { return discard(a.createShare(phone, byMail, {})); }, "POST",
         "/v1/devices/a%2Fb/shares", R"({"email":"friend@x.example","expires_in_days":null})", true},
        {"share changed", [](PipelineApi& a) { return discard(a.updateShare(phone, QStringLiteral("s/1"), {.days = 30})); },
         "PATCH", "/v1/devices/a%2Fb/shares/s%2F1", R"({"expires_in_days":30})"},
        {"share revoked", [](PipelineApi& a) { return discard(a.revokeShare(phone, QStringLiteral("s1"))); }, "DELETE",
         "/v1/devices/a%2Fb/shares/s1", nullptr, true},
        {"invite resent", [](PipelineApi& a) { return discard(a.resendShareInvite(phone, QStringLiteral("s1"))); }, "POST",
         "/v1/devices/a%2Fb/shares/s1/resend", "{}"},
        {"incoming shares", [](PipelineApi& a) { return discard(a.incomingShares()); }, "GET", "/v1/shares", nullptr},
        {"share accepted", [](PipelineApi& a) { return discard(a.acceptShare(QStringLiteral("s1"))); }, "POST",
         "/v1/shares/s1/accept", "{}"},
        {"share declined", [](PipelineApi& a) { return discard(a.declineShare(QStringLiteral("s1"))); }, "POST",
         "/v1/shares/s1/decline", "{}"},
        {"share left", [](PipelineApi& a) { return discard(a.leaveShare(QStringLiteral("s1"))); }, "DELETE", "/v1/shares/s1",
         nullptr},
        {"invite looked up", [](PipelineApi& a) { return discard(a.shareInvite(QStringLiteral("inv+1"))); }, "GET",
         "/v1/shares/invites/inv%2B1", nullptr, false, false},
        {"invite accepted", [](PipelineApi& a) { return discard(a.acceptShareInvite(QStringLiteral("inv1"))); }, "POST",
         "/v1/shares/invites/inv1/accept", "{}"},
        {"transfer offered", [](PipelineApi& a) {
             return discard(a.offerTransfer(phone, byMail, {{"files", true}}, QStringLiteral("Yours now")));
         },
         "POST", "/v1/devices/a%2Fb/transfer", R"({"email":"friend@x.example","message":"Yours now","carry":{"files":true}})",
         true},
        {"transfer offered without message", [](PipelineApi& a) {
             return discard(a.offerTransfer(phone, {42, {}}, {}, {}));
         },
         "POST", "/v1/devices/a%2Fb/transfer", R"({"account_number":42,"carry":{}})", true},
        {"transfer cancelled", [](PipelineApi& a) { return discard(a.cancelTransfer(phone)); }, "DELETE",
         "/v1/devices/a%2Fb/transfer", nullptr},
        {"incoming transfers", [](PipelineApi& a) { return discard(a.incomingTransfers()); }, "GET", "/v1/transfers", nullptr},
        {"transfer accepted", [](PipelineApi& a) { return discard(a.acceptTransfer(QStringLiteral("tr1"))); }, "POST",
         "/v1/transfers/tr1/accept", "{}"},
        {"transfer declined", [](PipelineApi& a) { return discard(a.declineTransfer(QStringLiteral("tr1"))); }, "POST",
         "/v1/transfers/tr1/decline", "{}"},
    };
    expectShapes(cases);
}

TEST_F(BillingOps, EverySubscriptionAndWalletOperationGoesOutInItsShape) {
    const OpShape cases[] = {
        {"refund quote", [](PipelineApi& a) { return discard(a.refundQuote(phone)); }, "GET",
         "/v1/devices/a%2Fb/subscription/refund", nullptr},
        {"refund", [](PipelineApi& a) { return discard(a.refundSubscription(phone, QStringLiteral("full"))); }, "POST",
         "/v1/devices/a%2Fb/subscription/refund", R"({"scope":"full"})", true},
        {"subscription unchanged", [](PipelineApi& a) { return discard(a.updateSubscription(phone)); }, "PATCH",
         "/v1/devices/a%2Fb/subscription", "{}", true},
        {"subscription changed", [](PipelineApi& a) {
             return discard(a.updateSubscription(phone, false, QStringLiteral("year")));
         },
         "PATCH", "/v1/devices/a%2Fb/subscription", R"({"auto_renew":false,"term":"year"})", true},
        {"extended", [](PipelineApi& a) { return discard(a.extendSubscription(phone, QStringLiteral("week"))); }, "POST",
         "/v1/devices/a%2Fb/subscription/extend", R"({"term":"week"})", true},
        {"renewed", [](PipelineApi& a) { return discard(a.renewSubscription(phone)); }, "POST",
         "/v1/devices/a%2Fb/subscription/renew", nullptr, true},
        {"upgrade quote", [](PipelineApi& a) { return discard(a.upgradeQuote(phone)); }, "GET",
         "/v1/devices/a%2Fb/subscription/upgrade", nullptr},
        {"upgraded", [](PipelineApi& a) { return discard(a.upgradeSubscription(phone, QStringLiteral("max"))); }, "POST",
         "/v1/devices/a%2Fb/subscription/upgrade", R"({"plan_id":"max"})", true},
        {"wallet", [](PipelineApi& a) { return discard(a.wallet()); }, "GET", "/v1/billing/wallet", nullptr},
        {"activity", [](PipelineApi& a) { return discard(a.walletActivity()); }, "GET",
         "/v1/billing/wallet/activity?limit=50", nullptr},
        {"top-up", [](PipelineApi& a) { return discard(a.topUpWallet(2500, QStringLiteral("idem_t"), QStringLiteral("pm_1"))); },
         "POST", "/v1/billing/wallet/topup", R"({"amount_cents":2500,"payment_method_id":"pm_1"})", true},
        {"top-up with a new card", [](PipelineApi& a) { return discard(a.topUpWallet(2500, QStringLiteral("idem_t"))); },
         "POST", "/v1/billing/wallet/topup", R"({"amount_cents":2500})", true},
        {"cards", [](PipelineApi& a) { return discard(a.paymentMethods()); }, "GET", "/v1/billing/payment-methods", nullptr},
        {"card saved", [](PipelineApi& a) {
             return discard(a.addPaymentMethod(QStringLiteral("visa"), QStringLiteral("4242"), QStringLiteral("pm_x")));
         },
         "POST", "/v1/billing/payment-methods", R"({"psp_method_id":"pm_x","brand":"visa","last4":"4242"})", true},
        {"card removed", [](PipelineApi& a) { return discard(a.deletePaymentMethod(QStringLiteral("pm/1"))); }, "DELETE",
         "/v1/billing/payment-methods/pm%2F1", nullptr},
        {"invoices", [](PipelineApi& a) { return discard(a.invoices()); }, "GET", "/v1/billing/invoices", nullptr},
        {"receipts", [](PipelineApi& a) { return discard(a.invoices(QStringLiteral("receipt"))); }, "GET",
         "/v1/billing/invoices?kind=receipt", nullptr},
        {"coupon", [](PipelineApi& a) {
             return discard(a.previewCoupon(QStringLiteral("SPRING"), QStringLiteral("pro"), QStringLiteral("month")));
         },
         "POST", "/v1/billing/coupons/preview", R"({"code":"SPRING","plan":"pro","term":"month"})"},
    };
    expectShapes(cases);
}

TEST_F(BillingOps, AShareEndIsSentAsAUtcInstant) {
    const QDateTime oneOClockAtUtcPlusOne(QDate(2025, 3, 1), QTime(13, 0), QTimeZone(3600));
    server.setDefault("/v1/devices/d1/shares/s1", ScriptedResponse::json(200, R"({"share":{"id":"s1"}})"));
    EXPECT_EQ(run(api.updateShare(QStringLiteral("d1"), QStringLiteral("s1"), {oneOClockAtUtcPlusOne, 7})).id(), "s1");
    EXPECT_EQ(sent(), object(R"({"expires_at":"2025-03-01T12:00:00.000Z"})"));

    server.setDefault("/v1/devices/d1/shares", ScriptedResponse::json(200, R"({"id":"s2"})"));
    const QDateTime withMilliseconds = QDateTime(QDate(2025, 3, 1), QTime(23, 30, 5, 250), QTimeZone(-5 * 3600));
    EXPECT_EQ(run(api.createShare(QStringLiteral("d1"), byMail, {withMilliseconds, std::nullopt})).id(), "s2");
    EXPECT_EQ(sent(), object(R"({"email":"friend@x.example","expires_at":"2025-03-02T04:30:05.250Z"})"));
}

TEST_F(BillingOps, ATopUpCarriesTheCallersKeyAndOtherChangesAFreshOne) {
    server.setDefault("/v1/billing/wallet/topup", ScriptedResponse::json(200, R"({"balance_cents":2500})"));
    server.setDefault("/v1/devices/d1/subscription/renew", ScriptedResponse::json(200, "{}"));
    run(api.topUpWallet(2500, QStringLiteral("idem_same")));
    run(api.topUpWallet(2500, QStringLiteral("idem_same")));
    run(api.renewSubscription(QStringLiteral("d1")));
    run(api.renewSubscription(QStringLiteral("d1")));
    const QList<RecordedRequest>& r = server.requests();
    ASSERT_EQ(r.size(), 4);
    EXPECT_EQ(r[0].header("idempotency-key"), "idem_same");
    EXPECT_EQ(r[1].header("idempotency-key"), "idem_same");
    EXPECT_NE(r[2].header("idempotency-key"), r[3].header("idempotency-key"));
}

TEST_F(BillingOps, WalletActivityReadsItsFirstPage) {
    server.enqueue("/v1/billing/wallet/activity",
                   ScriptedResponse::json(200, R"({"entries":[{"id":"e1"},{"id":"e2"}],"next_cursor":"c2"})"));
    const WalletActivity activity = run(api.walletActivity());
    EXPECT_EQ(activity.entries.size(), 2);
    EXPECT_EQ(activity.next, "c2");
    server.enqueue("/v1/billing/wallet/activity", ScriptedResponse::json(200, "{}"));
    EXPECT_FALSE(run(api.walletActivity()).next);
    server.enqueue("/v1/billing/wallet/activity", ScriptedResponse::json(200, R"({"next_cursor":["c2"]})"));
    EXPECT_THROW(run(api.walletActivity()), DecodingFault);
}

TEST_F(BillingOps, AnUpgradeSucceedsOnAnyAnswerAndSubscriptionsUnwrap) {
    for (const QByteArray& answer : {QByteArray(), QByteArray("[]"), QByteArray(R"({"subscription":"odd"})")}) {
        SCOPED_TRACE(answer.toStdString());
        server.enqueue("/v1/devices/d1/subscription/upgrade", ScriptedResponse::json(200, answer));
        EXPECT_NO_THROW(run(api.upgradeSubscription(QStringLiteral("d1"), QStringLiteral("max"))));
    }
    server.enqueue("/v1/devices/d1/subscription/extend", ScriptedResponse::json(200, R"({"subscription":"odd"})"));
    EXPECT_THROW(run(api.extendSubscription(QStringLiteral("d1"), QStringLiteral("week"))), DecodingFault);
}

TEST_F(BillingOps, TheCatalogueIsAskedWithoutTheSessionsToken) {
    const OpShape cases[] = {
        {"plans", [](PipelineApi& a) { return discard(a.plans()); }, "GET", "/v1/plans", nullptr, false, false},
        {"regions", [](PipelineApi& a) { return discard(a.regions()); }, "GET", "/v1/regions", nullptr, false, false},
        {"payment options", [](PipelineApi& a) { return discard(a.paymentOptions()); }, "GET",
         "/v1/billing/payment-options", nullptr, false, false},
    };
    expectShapes(cases);
}

TEST_F(BillingOps, RegionsKeepTheIceServerObjectsAndClearThemWhenNoneAreAdvertised) {
    server.enqueue("/v1/regions", ScriptedResponse::json(200, R"({"regions":[{"code":"US"},{"code":"EU"}],
        "ice_servers":[{"urls":["stun:stun.example:3478"]},7,{"urls":"turn:t.example","username":"u"}]})"));
    const QList<ApiRegion> regions = run(api.regions());
    ASSERT_EQ(regions.size(), 2);
    EXPECT_EQ(regions[1].code(), "EU");
    ASSERT_TRUE(api.iceServers());
    ASSERT_EQ(api.iceServers()->size(), 2);
    EXPECT_EQ(api.iceServers()->at(1).value("username").toString(), "u");

    // A failed call leaves them as they were.
    server.enqueue("/v1/regions", ScriptedResponse::json(503, "{}"));
    EXPECT_THROW(run(api.regions()), ApiException);
    EXPECT_EQ(api.iceServers()->size(), 2);

    for (const QByteArray& servers : {QByteArray(), QByteArray(R"(,"ice_servers":null)"),
                                     QByteArray(R"(,"ice_servers":{"urls":"stun:x"})")}) {
        SCOPED_TRACE(servers.toStdString());
        server.enqueue("/v1/regions", ScriptedResponse::json(200, R"({"ice_servers":[{"urls":"stun:y"}]})"));
        run(api.regions());
        ASSERT_TRUE(api.iceServers());
        server.enqueue("/v1/regions", ScriptedResponse::json(200, R"({"regions":[])" + servers + "}"));
        EXPECT_TRUE(run(api.regions()).isEmpty());
        EXPECT_FALSE(api.iceServers());
    }
}

TEST_F(BillingOps, AFaultyRegionListStillReplacesTheIceServers) {
    server.enqueue("/v1/regions", ScriptedResponse::json(200, R"({"regions":["US"],"ice_servers":[]})"));
    EXPECT_THROW(run(api.regions()), DecodingFault);
    ASSERT_TRUE(api.iceServers());
    EXPECT_TRUE(api.iceServers()->isEmpty());
}

TEST_F(BillingOps, PlansAreReadFromTheirKey) {
    server.enqueue("/v1/plans", ScriptedResponse::json(200, R"({"plans":[{"id":"basic","price_cents":999}]})"));
    const QList<ApiPlan> plans = run(api.plans());
    ASSERT_EQ(plans.size(), 1);
    EXPECT_EQ(plans[0].priceCents(), 999);
}

}  // namespace
}  // namespace test
