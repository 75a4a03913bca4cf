#include "phones_fixture.h"
#include "state_fixture.h"

#include "models/device_proxy.h"
#include "state/proxies_area.h"
#include "state/sharing_area.h"
#include "state/subscriptions_area.h"
#include "state/wallet_area.h"

using test::DevicesStandinTest;
using test::run;
using test::StatusTrail;

namespace {

// The demo account's seed wallet, and what one week of the "lite" plan costs on the stand-in.
constexpr qint64 seedBalance = 500;
constexpr qint64 liteWeekCents = 196;

// Starts each test with the demo account's phones already listed; a test that shares a phone has
// to load them again.
class BillingAreasTest : public DevicesStandinTest {
protected:
    void SetUp() override {
        DevicesStandinTest::SetUp();
        run(state.phones().loadDevices());
    }

    // Counts every wallet read of the test so far, so a later wait has to include the earlier
    // ones.
    int walletReads() {
        return standin().sentCount(QStringLiteral("GET"), QStringLiteral("/v1/billing/wallet"));

    }
};

}  // namespace

// ---- Wallet

TEST_F(BillingAreasTest, TheWalletReadSetsTheBalanceAndTheCardSwitch) {
    EXPECT_FALSE(state.wallet().walletCents().has_value());
    standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"card_payments_enabled", true}});
    run(state.wallet().loadWallet());
    EXPECT_EQ(state.wallet().walletCents(), seedBalance);
    EXPECT_TRUE(state.wallet().walletAvailable());
    EXPECT_TRUE(state.wallet().canAddMoney());
    standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"card_payments_enabled", false}});
    run(state.wallet().loadWallet());
    EXPECT_FALSE(state.wallet().canAddMoney());
}

TEST_F(BillingAreasTest, AWalletAnswerWithoutTheSwitchesKeepsWhatThePaymentOptionsSaid) {
    // The seed's options: cards on, store billing off.
    standin().script("GET", "/v1/billing/wallet", QJsonArray{QJsonObject{{"body", QJsonObject{{"balance_cents", -1250}}}}});
    // The answer carries a balance and nothing else, so the switches must come from the payment
    // options. A negative balance is kept as it is, not cut to zero.
    run(state.wallet().loadWallet());
    EXPECT_EQ(state.wallet().walletCents(), -1250);
    EXPECT_TRUE(state.wallet().cardPaymentsEnabled());
    EXPECT_FALSE(state.wallet().playEnabled());
}

TEST_F(BillingAreasTest, AMissingWalletRouteMarksTheWalletUnavailableUntilAReadSucceeds) {
    standin().script("GET", "/v1/billing/wallet", QJsonArray{error(404, "unknown")});
    const int before = notices;
    // A missing route is an answer the wallet understands, so it is noted in the state and not
    // raised.
    EXPECT_NO_THROW(run(state.wallet().loadWallet()));
    EXPECT_FALSE(state.wallet().walletAvailable());
    EXPECT_FALSE(state.wallet().walletCents().has_value());
    EXPECT_GT(notices, before);
    run(state.wallet().loadWallet());
    EXPECT_TRUE(state.wallet().walletAvailable());
}

TEST_F(BillingAreasTest, AnotherWalletRefusalIsRaisedAndChangesNothing) {
    // A first good read gives the refusal something it could wrongly overwrite.
    run(state.wallet().loadWallet());
    standin().script("GET", "/v1/billing/wallet", QJsonArray{error(503, "unavailable")});
    const int before = notices;
    EXPECT_EQ(refusal(state.wallet().loadWallet()).code(), QStringLiteral("unavailable"));
    EXPECT_EQ(state.wallet().walletCents(), seedBalance);
    EXPECT_TRUE(state.wallet().walletAvailable());
    EXPECT_EQ(notices, before + 1);   // the payment options' own read; the refusal adds none
}

TEST_F(BillingAreasTest, AnOlderWalletAnswerArrivingLateDoesNotReplaceANewerOne) {
    // The first read is answered 300 ms late with 100 and the second at once with 200, so the
    // answers arrive in the opposite order to the requests.
    standin().script("GET", "/v1/billing/wallet",
                     QJsonArray{QJsonObject{{"body", QJsonObject{{"balance_cents", 100}}}, {"delay_ms", 300}},
                                QJsonObject{{"body", QJsonObject{{"balance_cents", 200}}}}});
    auto older = state.wallet().loadWallet();
    // The second read may start only once the first request has arrived; otherwise the two could
    // take each other's scripted answers.
    ASSERT_TRUE(test::waitUntil([&] { return walletReads() == 1; }));
    auto newer = state.wallet().loadWallet();
    run(std::move(newer));
    // Waits for the late answer as well, or the check would pass before it had any chance to do
    // harm.
    run(std::move(older));
    EXPECT_EQ(state.wallet().walletCents(), 200);

    // Likewise a late answer cannot undo a newer read's finding that there is no wallet.
    standin().script("GET", "/v1/billing/wallet",
                     QJsonArray{QJsonObject{{"body", QJsonObject{{"balance_cents", 300}}}, {"delay_ms", 300}}, error(404, "unknown")});
    older = state.wallet().loadWallet();
    // Two reads were made above, so the third is the delayed one of this round.
    ASSERT_TRUE(test::waitUntil([&] { return walletReads() == 3; }));
    newer = state.wallet().loadWallet();
    run(std::move(newer));
    run(std::move(older));
    EXPECT_FALSE(state.wallet().walletAvailable());
    // Neither the late 300 nor the missing route touches the balance: the 200 stays while the
    // wallet is marked unavailable.
    EXPECT_EQ(state.wallet().walletCents(), 200);
}

// ---- Subscriptions

TEST_F(BillingAreasTest, ExtendingShowsTheLongerPeriodAtOnceAndPaysFromTheWallet) {
    // A copy, because the listed phone changes during the call and the old values are needed for
    // comparison.
    const RozorOdive before = state.phones().device("ph-1002");   // a week of "lite"
    QList<int> daysSeen;
    // Records the days at every change notice, so the first entry shows what the user saw first
    // and not just the final state.
    QObject::connect(&state, &AppState::changed, &state, [&] { daysSeen << state.phones().device("ph-1002").daysLeft; });
    run(state.subscriptions().extendBy("ph-1002", BillingTerm::week));
    ASSERT_FALSE(daysSeen.isEmpty());
    EXPECT_EQ(daysSeen.first(), before.daysLeft + 7);   // before the service answered
    const RozorOdive& after = state.phones().device("ph-1002");
    EXPECT_EQ(after.daysLeft, before.daysLeft + 7);
    EXPECT_EQ(after.paidUntil, before.paidUntil.addDays(7));
    const auto sent = requestsTo("POST", "/v1/devices/ph-1002/subscription/extend");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first()["body"].toObject()["term"].toString(), QStringLiteral("week"));
    run(state.wallet().loadWallet());
    // 500 - 196 = 304 cents are left.
    EXPECT_EQ(state.wallet().walletCents(), seedBalance - liteWeekCents);
}

TEST_F(BillingAreasTest, AnExtensionTheBalanceCannotPayIsRaisedAndTheServicesPeriodComesBack) {
    const RozorOdive before = state.phones().device("ph-1001");   // a month of "cloud": 999 cents
    // Earlier steps may have read this phone already, so only the difference counts.
    const qsizetype reads = requestsTo("GET", "/v1/devices/ph-1001").size();
    // The seed balance of 500 cannot pay 999. The longer period already shown has to go, and it is
    // the service's own copy of the phone that replaces it.
    const ApiException error = refusal(state.subscriptions().extendBy("ph-1001", BillingTerm::month));
    EXPECT_TRUE(error.isInsufficientBalance());
    EXPECT_EQ(state.phones().device("ph-1001").daysLeft, before.daysLeft);
    EXPECT_EQ(requestsTo("GET", "/v1/devices/ph-1001").size(), reads + 1);   // re-read before the refusal came back
}

TEST_F(BillingAreasTest, ARenewalShowsTheSetUpThenWhatTheServiceSays) {
    // Must be listening before the renewal starts, or the first status would be missed.
    StatusTrail trail(state, "ph-1002");
    run(state.subscriptions().renew("ph-1002"));
    test::endTurn(state);
    ASSERT_FALSE(trail.seen.isEmpty());
    EXPECT_EQ(trail.seen.first(), DeviceStatus::provisioning);
    // The phone ends up offline because the service says so; the app's own guess was only the
    // set-up state.
    EXPECT_EQ(trail.seen.last(), DeviceStatus::offline);
    EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-1002/subscription/renew").size(), 1);
}

TEST_F(BillingAreasTest, ARefusedRenewalPutsTheEarlierStatusBack) {
    StatusTrail trail(state, "ph-1001");
    EXPECT_TRUE(refusal(state.subscriptions().renew("ph-1001")).isInsufficientBalance());
    test::endTurn(state);
    // The set-up state shows first, then the earlier status, seen at two notices. The list is
    // compared whole, so an extra or missing notice fails too.
    EXPECT_EQ(trail.seen, (QList<DeviceStatus>{DeviceStatus::provisioning, DeviceStatus::online, DeviceStatus::online}));
}

TEST_F(BillingAreasTest, APhoneThatIsNotListedIsNeitherRenewedNorExtended) {
    // The lookup throws before anything is sent, so an unknown id never becomes a renewal request.
    EXPECT_THROW(run(state.subscriptions().renew("ph-none")), std::out_of_range);
    EXPECT_THROW(run(state.subscriptions().extendBy("ph-none", BillingTerm::week)), std::out_of_range);
    EXPECT_TRUE(requestsTo("POST", "/v1/devices/ph-none/subscription/renew").isEmpty());
}

TEST_F(BillingAreasTest, SwitchingTheTermPricesItInThePlanUnlessThePriceIsUnknown) {
    // Works on a copy: switchTerm is static and changes only the phone it is given.
    RozorOdive phone = state.phones().device("ph-1002");
    // Any known price will do, as it is replaced by the plan's price for the new term.
    phone.priceCents = 100;
    SubscriptionsArea::switchTerm(phone, BillingTerm::month);
    EXPECT_EQ(phone.term, BillingTerm::month);
    EXPECT_EQ(phone.priceCents, BillingTerm(BillingTerm::month).priceCentsIn(phone.plan));
    // A price of -1 means unknown and must stay so, while the term may still change.
    phone.priceCents = -1;
    SubscriptionsArea::switchTerm(phone, BillingTerm::week);
    EXPECT_EQ(phone.priceCents, -1);
}

// ---- Proxies

TEST_F(BillingAreasTest, AProxyReadGivesNoneOrTheProxyWithItsSwitch) {
    EXPECT_FALSE(run(state.proxies().loadProxy("ph-1001")).has_value());
    // An answer without a proxy says nothing about the switch, so its support stays unknown rather
    // than false.
    EXPECT_FALSE(state.proxies().proxyToggleSupported().has_value());
    // The switch is present but off. Its presence is what proves the service supports it; its
    // value only sets the proxy's own state.
    const QJsonObject off{{"scheme", "socks5"}, {"host", "p.example"}, {"port", 1080}, {"enabled", false}};
    standin().script("GET", "/v1/devices/ph-1001/proxy", QJsonArray{QJsonObject{{"body", QJsonObject{{"proxy", off}}}}});
    const std::optional<DeviceProxy> proxy = run(state.proxies().loadProxy("ph-1001"));
    ASSERT_TRUE(proxy.has_value());
    EXPECT_FALSE(proxy->enabled);
    EXPECT_EQ(proxy->label(), QStringLiteral("socks5://p.example:1080"));
    EXPECT_EQ(state.proxies().proxyToggleSupported(), true);
}

TEST_F(BillingAreasTest, AMissingProxyRouteReachesTheCaller) {
    standin().script("GET", "/v1/devices/ph-1001/proxy", QJsonArray{error(404, "unknown")});
    // Unlike the wallet, which takes a missing route as a state of its own, the proxy read leaves
    // it to the caller.
    EXPECT_TRUE(refusal(state.proxies().loadProxy("ph-1001")).isRouteMissing());
}

// ---- Sharing

TEST_F(BillingAreasTest, LeavingASharedPhoneEndsTheShareAndForgetsThePhone) {
    // Shares another account's phone with the demo account. The list read during set-up is older
    // than this, so it is loaded again.
    standin().control("share", QJsonObject{{"id", "ph-2001"}, {"with", "demo@orvane.example"}});
    run(state.phones().loadDevices());
    ASSERT_NE(state.phones().deviceOrNull("ph-2001"), nullptr);
    run(state.sharing().leaveSharedDevice("ph-2001"));
    // What is deleted is the share, by the share's id, and not the phone.
    EXPECT_EQ(requestsTo("DELETE", "/v1/shares/sh-ph-2001").size(), 1);
    EXPECT_EQ(state.phones().deviceOrNull("ph-2001"), nullptr);
    run(state.phones().loadDevices());
    EXPECT_EQ(state.phones().deviceOrNull("ph-2001"), nullptr);   // the service agrees
}

TEST_F(BillingAreasTest, LeavingAnOwnOrUnknownPhoneSendsNothing) {
    run(state.sharing().leaveSharedDevice("ph-1001"));
    run(state.sharing().leaveSharedDevice("ph-none"));
    EXPECT_NE(state.phones().deviceOrNull("ph-1001"), nullptr);
    // Looks through all requests of the test, so a delete sent to any path would be found.
    for (const QJsonValue& request : standin().requests()) EXPECT_NE(request["method"].toString(), QStringLiteral("DELETE"));
}

TEST_F(BillingAreasTest, AMissingSharingRouteSwitchesSharingOffForGood) {
    EXPECT_TRUE(state.sharing().sharingAvailable());
    standin().script("GET", "/v1/shares", QJsonArray{error(404, "unknown")});
    run(state.sharing().loadInvitations());
    EXPECT_FALSE(state.sharing().sharingAvailable());
    // The route would answer normally by now, as the script held a single 404. That the count
    // stays at 1 shows the second call sent nothing.
    run(state.sharing().loadInvitations());
    EXPECT_EQ(requestsTo("GET", "/v1/shares").size(), 1);
}
