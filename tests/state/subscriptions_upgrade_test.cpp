#include "phones_fixture.h"
#include "state_fixture.h"

#include "models/refund_quote.h"
#include "models/upgrade_quote.h"
#include "state/subscriptions_area.h"
#include "state/wallet_area.h"

using test::DevicesStandinTest;
using test::run;
using test::StatusTrail;

namespace {

// The demo account's seed wallet; ph-1002 runs a week of "lite" (196 cents) with 4 days left,
// ph-1001 a month of "cloud" (999 cents) with 20.
constexpr qint64 upgradeSeedBalance = 500;
// Both the credit for a part-used week and the refund of an unstarted one are worked out from this
// price, so it has to match the seed.
constexpr qint64 upgradeLiteWeekCents = 196;

class UpgradesTest : public DevicesStandinTest {
protected:
    void SetUp() override {
        // The base goes first because the load needs the state it prepares; the tests then look
        // phones up by id without loading them again.
        DevicesStandinTest::SetUp();
        run(state.phones().loadDevices());
    }

    static QJsonObject answer(QJsonObject body) { return {{"status", 200}, {"body", body}}; }
    static QJsonObject planJson(const char* id, const char* name, int vcpu, int ramGb, qint64 priceCents) {
        return {{"id", id}, {"name", name}, {"vcpu", vcpu}, {"ram_gb", ramGb}, {"storage_gb", 256}, {"price_cents", priceCents}};
    }
    // The reference points into the quote's own list, so the quote must outlive it. A missing plan
    // throws, which fails the test at the lookup.
    const UpgradeOption& optionFor(const UpgradeQuote& quote, const QString& planId) {
        for (const UpgradeOption& option : quote.options)
            if (option.plan.id == planId) return option;
        throw std::out_of_range("no such option");
    }
};

}  // namespace

TEST_F(UpgradesTest, TheQuoteOffersTheBiggerPlansPricedForThePaidTimeLeft) {
    const UpgradeQuote quote = run(state.subscriptions().upgradeQuote("ph-1002"));
    const RozorOdive& phone = state.phones().device("ph-1002");
    EXPECT_EQ(quote.term, BillingTerm::week);
    EXPECT_EQ(quote.renewsOn, phone.paidUntil);
    EXPECT_NEAR(quote.remainingDays, 4, 1e-6);
    // 196 * 4 / 7 = 112 cents of credit for the unused part of the week.
    EXPECT_EQ(quote.creditCents, std::llround(upgradeLiteWeekCents * 4 / 7.0));
    EXPECT_TRUE(quote.upgradable);
    QStringList ids;
    for (const UpgradeOption& option : quote.options) {
        SCOPED_TRACE(option.plan.id.toStdString());
        ids << option.plan.id;
        EXPECT_EQ(option.plan, state.catalogue().phonePlan(option.plan.id));   // the catalogue's own plan
        EXPECT_EQ(option.creditCents, quote.creditCents);
        // At most one of due and leftover is above zero. With a credit of 112, a remaining price
        // of 300 gives 188 due and nothing left over, while a remaining price of 100 gives nothing
        // due and 12 left over.
        EXPECT_EQ(option.dueCents, std::max<qint64>(0, option.remainingPriceCents - option.creditCents));
        EXPECT_EQ(option.leftoverCents, std::max<qint64>(0, option.creditCents - option.remainingPriceCents));
        // The new plan is charged for the same 4 of 7 days that the credit covers: a weekly price
        // of 350 would count as 200.
        EXPECT_EQ(option.remainingPriceCents, std::llround(option.nextPeriodPriceCents * 4 / 7.0));
    }
    EXPECT_EQ(ids, (QStringList{"cloud", "pro", "gaming"}));
}

TEST_F(UpgradesTest, APhoneThatIsNeitherOnlineNorOffCannotBeUpgraded) {
    standin().control("phone_state", QJsonObject{{"id", "ph-1001"}, {"state", "starting"}});
    EXPECT_FALSE(run(state.subscriptions().upgradeQuote("ph-1001")).upgradable);
    const ApiException error = refusal(state.subscriptions().upgrade("ph-1001", UpgradeOption{state.catalogue().phonePlan("pro")}));
    EXPECT_EQ(error.code(), "device_busy");
}

TEST_F(UpgradesTest, AnOptionOutsideTheCatalogueUsesItsOwnPlanAndAQuoteMayLeaveTermAndDateOut) {
    // The reply names no term and no renewal date. "ultra" is unknown to the catalogue, and "pro"
    // carries deliberately wrong values, so the checks can tell which source each plan was taken
    // from.
    standin().script("GET", "/v1/devices/ph-1001/subscription/upgrade",
                     QJsonArray{answer({{"credit_cents", 666},
                                        {"remaining_days", 20.5},
                                        {"options", QJsonArray{QJsonObject{{"plan", planJson("ultra", "Ultra", 16, 24, 5999)},
                                                                           {"due_cents", 3000}},
                                                               QJsonObject{{"plan", planJson("pro", "Renamed", 1, 1, 1)}}}}})});
    const UpgradeQuote quote = run(state.subscriptions().upgradeQuote("ph-1001"));
    const RozorOdive& phone = state.phones().device("ph-1001");
    EXPECT_EQ(quote.term, phone.term);
    EXPECT_EQ(quote.renewsOn, phone.paidUntil);
    EXPECT_EQ(quote.remainingDays, 20.5);
    ASSERT_EQ(quote.options.size(), 2);
    EXPECT_EQ(quote.options[0].plan.name, "Ultra");
    EXPECT_EQ(quote.options[0].plan.vcpu, 16);
    EXPECT_EQ(quote.options[0].plan.ramGb, 24);
    EXPECT_EQ(quote.options[0].dueCents, 3000);
    // The id decides: the catalogue's plan replaces the reply's "Renamed" one with its price of 1
    // cent.
    EXPECT_EQ(quote.options[1].plan, state.catalogue().phonePlan("pro"));
}

TEST_F(UpgradesTest, AnUpgradeShowsTheNewPlanAtOncePaysTheDueAmountAndEndsAsThePhoneWas) {
    // The closing check expects the phone to end offline, which means something only if it started
    // that way.
    ASSERT_EQ(state.phones().device("ph-1002").status, DeviceStatus::offline);   // Shop is off
    const UpgradeQuote quote = run(state.subscriptions().upgradeQuote("ph-1002"));
    const UpgradeOption option = optionFor(quote, "cloud");
    ASSERT_LE(option.dueCents, upgradeSeedBalance);
    // Recording starts before the upgrade, so the first entry is the plan shown at the first
    // change and not the one read back later.
    QList<QString> plansSeen;
    QObject::connect(&state, &AppState::changed, &state, [&] { plansSeen << state.phones().device("ph-1002").plan.id; });
    StatusTrail trail(state, "ph-1002");
    run(state.subscriptions().upgrade("ph-1002", option));
    ASSERT_FALSE(trail.seen.isEmpty());
    EXPECT_EQ(trail.seen.first(), DeviceStatus::upgrading);   // before the service answered
    EXPECT_EQ(plansSeen.first(), "cloud");
    const RozorOdive& during = state.phones().device("ph-1002");
    EXPECT_EQ(during.status, DeviceStatus::upgrading);   // the service's maintenance, read back
    EXPECT_TRUE(during.upgrading);
    EXPECT_EQ(during.plan.id, "cloud");
    // The body holds the plan alone, without the price; the idempotency key travels in a header.
    const auto sent = requestsTo("POST", "/v1/devices/ph-1002/subscription/upgrade");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first()["body"].toObject(), (QJsonObject{{"plan_id", "cloud"}}));
    EXPECT_FALSE(sent.first()["headers"].toObject()["idempotency-key"].toString().isEmpty());
    // The new balance is waited for, since this test does not rely on it having arrived when
    // upgrade() returns.
    ASSERT_TRUE(test::waitUntil([&] { return state.wallet().walletCents() == upgradeSeedBalance - option.dueCents; }));

    standin().advance(std::chrono::milliseconds(4000));
    run(state.phones().syncDevice("ph-1002"));
    const RozorOdive& after = state.phones().device("ph-1002");
    EXPECT_EQ(after.status, DeviceStatus::offline);
    EXPECT_FALSE(after.upgrading);
}

TEST_F(UpgradesTest, ARefusedUpgradeBringsPlanAndStatusBackBeforeTheReread) {
    // A copy, not a reference: the upgrade changes the phone in place, and the old values are
    // needed for comparison.
    const RozorOdive before = state.phones().device("ph-1002");
    standin().script("POST", "/v1/devices/ph-1002/subscription/upgrade", QJsonArray{error(409, "unused_time_first")});
    // The re-read is held, and then fails: what the phone shows meanwhile is the state's own undo.
    QJsonObject heldRead = error(409, "device_busy");
    heldRead.insert("hold_ms", 1000);
    standin().script("GET", "/v1/devices/ph-1002", QJsonArray{heldRead});
    // Earlier reads of this phone may already be on record, so the re-read is recognised by the
    // count going up by one.
    const qsizetype reads = requestsTo("GET", "/v1/devices/ph-1002").size();
    // The task is kept rather than run to its end, so the state can be inspected while the re-read
    // is still held.
    QCoro::Task<> upgrading = state.subscriptions().upgrade("ph-1002", UpgradeOption{state.catalogue().phonePlan("pro")});
    ASSERT_TRUE(test::waitUntil([&] { return requestsTo("GET", "/v1/devices/ph-1002").size() == reads + 1; }));
    const RozorOdive& during = state.phones().device("ph-1002");
    EXPECT_EQ(during.plan.id, before.plan.id);
    EXPECT_EQ(during.status, before.status);
    EXPECT_FALSE(during.upgrading);

    // This releases the held re-read. The caller must get the refusal of the upgrade, not the
    // "device_busy" that the re-read fails with.
    standin().advance(std::chrono::milliseconds(1000));
    const ApiException error = refusal(std::move(upgrading));
    EXPECT_EQ(error.code(), "unused_time_first");
    EXPECT_EQ(state.phones().device("ph-1002").plan.id, before.plan.id);
    EXPECT_EQ(requestsTo("GET", "/v1/devices/ph-1002").size(), reads + 1);
}

TEST_F(UpgradesTest, AnUpgradeTheBalanceCannotPayIsRefusedWithTheShortfall) {
    const UpgradeQuote quote = run(state.subscriptions().upgradeQuote("ph-1001"));
    const UpgradeOption option = optionFor(quote, "gaming");
    ASSERT_GT(option.dueCents, upgradeSeedBalance);
    const ApiException error = refusal(state.subscriptions().upgrade("ph-1001", option));
    EXPECT_TRUE(error.isInsufficientBalance());
    // The shortfall is the part the wallet lacks: with 800 due and 500 held it would be 300.
    EXPECT_EQ(error.shortCents(), option.dueCents - upgradeSeedBalance);
    EXPECT_EQ(state.phones().device("ph-1001").plan.id, "cloud");
}

TEST_F(UpgradesTest, ARefundQuoteTurnsAutoRenewOffOnlyWhenTheServiceSaysSoAndItIsOn) {
    // An empty "after" leaves the field out of the reply. The quote announces a change only for an
    // explicit false on a phone whose auto-renew is still on.
    struct Case { const char* what; std::optional<bool> after; bool phoneOn; bool turnsOff; };
    const Case cases[] = {
        {"not said", std::nullopt, true, false},
        {"kept", true, true, false},
        {"dropped while on", false, true, true},
        {"dropped while already off", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The flag is set straight in the state, so each case starts from a known value whatever
        // the previous one left.
        state.at("ph-1001").autoRenew = c.phoneOn;
        // Term, end date and refundability are left out on purpose: the first two must come from
        // the phone, and the last must count as true.
        QJsonObject body{{"current", QJsonObject{{"paid_cents", 999}, {"purchased_days", 30}, {"remaining_days", 20.5}}}};
        if (c.after) body.insert("auto_renew_after_refund", *c.after);
        standin().script("GET", "/v1/devices/ph-1001/subscription/refund", QJsonArray{answer(body)});
        const RefundQuote quote = run(state.subscriptions().refundQuote("ph-1001"));
        EXPECT_EQ(quote.turnsOffAutoRenew, c.turnsOff);
        ASSERT_TRUE(quote.current.has_value());
        EXPECT_EQ(quote.current->term, state.phones().device("ph-1001").term);
        EXPECT_EQ(quote.current->remainingDays, 20.5);
        EXPECT_EQ(quote.endsOn, state.phones().device("ph-1001").paidUntil);
        EXPECT_TRUE(quote.refundable);
    }
}

TEST_F(UpgradesTest, TimePaidAheadIsQuotedAndRefundedToTheWallet) {
    // The extension takes 196 cents from the 500 in the wallet, leaving 304; the refund below has
    // to bring it back to 500.
    run(state.subscriptions().extendBy("ph-1002", BillingTerm::week));   // a second week, not started
    const RozorOdive extended = state.phones().device("ph-1002");
    const RefundQuote quote = run(state.subscriptions().refundQuote("ph-1002"));
    ASSERT_TRUE(quote.current.has_value());
    EXPECT_NEAR(quote.current->remainingDays, 4, 1e-6);
    ASSERT_EQ(quote.unused.size(), 1);
    EXPECT_EQ(quote.unused.first().refundCents, upgradeLiteWeekCents);
    EXPECT_EQ(quote.unused.first().term, BillingTerm::week);
    // Giving back the unstarted week moves the end 7 days earlier and leaves the running week,
    // with its 4 days, untouched.
    EXPECT_EQ(quote.endsOn, extended.paidUntil.addDays(-7));
    EXPECT_TRUE(quote.turnsOffAutoRenew);

    EXPECT_EQ(run(state.subscriptions().refund("ph-1002", "unused")), upgradeLiteWeekCents);
    const RozorOdive& after = state.phones().device("ph-1002");
    EXPECT_EQ(after.paidUntil, quote.endsOn);
    EXPECT_FALSE(after.autoRenew);
    ASSERT_TRUE(test::waitUntil([&] { return state.wallet().walletCents() == upgradeSeedBalance; }));
    const auto sent = requestsTo("POST", "/v1/devices/ph-1002/subscription/refund");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first()["body"].toObject(), (QJsonObject{{"scope", "unused"}}));

    // Nothing is left to give back: the refusal reaches the caller as it came.
    EXPECT_EQ(refusal(state.subscriptions().refund("ph-1002", "unused")).code(), "nothing_to_refund");
}

TEST_F(UpgradesTest, TheTopPlanHasNoOptionsAndASmallerPlanIsNoUpgrade) {
    EXPECT_TRUE(run(state.subscriptions().upgradeQuote("ph-1003")).options.isEmpty());   // "gaming"
    const ApiException error = refusal(state.subscriptions().upgrade("ph-1003", UpgradeOption{state.catalogue().phonePlan("pro")}));
    EXPECT_EQ(error.code(), "not_an_upgrade");
    EXPECT_EQ(state.phones().device("ph-1003").plan.id, "gaming");
    // A refused upgrade must not leave the phone marked as upgrading.
    EXPECT_FALSE(state.phones().device("ph-1003").upgrading);
}
