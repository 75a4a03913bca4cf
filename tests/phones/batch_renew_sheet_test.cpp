#include "phone_actions_fixture.h"

#include "billing/top_up_sheet.h"
#include "phones/batch_renew_sheet.h"
#include "signin/verify_email_banner.h"
#include "state/accounts_area.h"
#include "state/wallet_area.h"
#include "util/fmt.h"
#include "widgets/secondary_button.h"
#include "widgets/styled_text.h"

using namespace test;

namespace {

class BatchRenew : public PhoneActionsTest {
protected:
    void SetUp() override {
        PhoneActionsTest::SetUp();
        life.set(LifeCycle::State::hidden);   // no poll puts the records changed here back
    }
    void wallet(qint64 cents, bool cards) {
        standin().control("wallet",
                          QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", cents}, {"card_payments_enabled", cards}});
        run(state.wallet().loadWallet());
    }
    // Makes a listed phone expired at `cents` a term, here only.
    void expiredAt(const QString& id, qint64 cents) {
        // This points at the state's own record, so the writes below are what the sheet will read.
        // A failed assertion leaves just this helper, not the test that called it.
        RozorOdive* phone = state.phones().findDevice(id);
        ASSERT_TRUE(phone);
        phone->status = DeviceStatus::expired;
        phone->priceCents = cents;
        // Plain field writes tell nobody, so the listeners are notified by hand.
        state.notifyListeners();
    }
    // Null while no such sheet is shown, which is what openSheet waits on.
    BatchRenewSheet* sheet() const { return shown<BatchRenewSheet>(); }
    void openSheet(const QStringList& ids) {
        // Detached, because the test has to go on and work the sheet while it is still open.
        detach(showBatchRenewSheet(pane(), ids), "test");
        ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
        drainEvents();
    }
    // Needs an open sheet, since the result of sheet() is used without a null check.
    QString mainLabel() const { return sheet()->mainButton()->label(); }
    // What the sheet shows once rows made anew are in place.
    QStringList texts() const {
        drainEvents();
        QStringList out;
        // Visibility is judged relative to the sheet, so a text hidden inside it is left out
        // whatever the state of the widgets above the sheet.
        for (const StyledText* text : sheet()->findChildren<StyledText*>())
            if (text->isVisibleTo(sheet())) out << text->text();
        return out;
    }
    // Builds a phone that is not in the state's list. Its priceCents is left alone, so a test of
    // an expired phone has to set it.
    static RozorOdive onPlan(const QList<TermOffer>& offers, BillingTerm term, DeviceStatus status) {
        RozorOdive phone;
        phone.id = "p";
        phone.plan.id = "vault";
        phone.plan.monthlyCents = 799;
        phone.plan.terms = offers;
        phone.term = term;
        phone.status = status;
        return phone;
    }
};

}  // namespace

TEST_F(BatchRenew, AChargeIsForTheOwnTermWhileOfferedElseThePlansFirst) {
    const TermOffer year{"year", 365, 7670};
    const TermOffer week{"week", 7, 261};
    // The phone is on a month, which this plan does not offer, so the first offer is charged: 7670
    // for the year, and not the plan's monthly 799.
    const RenewalCharge onlyYear = renewalCharge(state, onPlan({year}, BillingTerm::month, DeviceStatus::online));
    EXPECT_EQ(onlyYear.term, BillingTerm::year);
    EXPECT_EQ(onlyYear.cents, 7670);
    EXPECT_FALSE(onlyYear.expired);
    // The week is listed second, so 261 shows that the phone's own term wins over the order of the
    // offers.
    const RenewalCharge own = renewalCharge(state, onPlan({year, week}, BillingTerm::week, DeviceStatus::online));
    EXPECT_EQ(own.term, BillingTerm::week);
    EXPECT_EQ(own.cents, 261);
}

TEST_F(BatchRenew, AnExpiredPhonePaysItsCurrentTermsPrice) {
    RozorOdive phone = onPlan({{"year", 365, 7670}}, BillingTerm::month, DeviceStatus::expired);
    // 1234 matches neither the offer of 7670 nor the monthly 799, so the charge can come from
    // nowhere but the phone's current price.
    phone.priceCents = 1234;
    const RenewalCharge charge = renewalCharge(state, phone);
    EXPECT_TRUE(charge.expired);
    EXPECT_EQ(charge.cents, 1234);
}

TEST_F(BatchRenew, AShortBalanceOffersToAddTheShortfallOrSaysItIsNotEnough) {
    expiredAt(shop, 299);
    expiredAt(gaming, 399);
    wallet(500, true);
    openSheet({shop, gaming});
    EXPECT_TRUE(texts().contains("Renew 2 phones"));
    EXPECT_EQ(sheet()->accessibleName(), "Renew 2 phones");
    // The two phones cost 299 + 399 = 698 cents, and 698 - 500 leaves 198 to add.
    EXPECT_EQ(mainLabel(), "Add $1.98");
    click(sheet()->mainButton());
    ASSERT_TRUE(waitUntil([&] { return shown<TopUpSheet>() != nullptr; }));
    EXPECT_EQ(shown<TopUpSheet>()->shortfallCents(), 198);
    closeModals();
    // Same balance and same shortfall, but without card payments there is no way to add money, so
    // the button is a disabled notice.
    wallet(500, false);
    openSheet({shop, gaming});
    EXPECT_EQ(mainLabel(), "Not enough on your balance");
    EXPECT_FALSE(sheet()->mainButton()->isEnabled());
}

TEST_F(BatchRenew, ABalanceBelowZeroCountsAsNothing) {
    expiredAt(shop, 299);
    expiredAt(gaming, 399);
    wallet(-300, true);
    openSheet({shop, gaming});
    // The whole 698 is asked for. Counting the debt of 300 as well would give $9.98.
    EXPECT_EQ(mainLabel(), "Add $6.98");
}

TEST_F(BatchRenew, TheBalanceArrivingTurnsCheckingIntoPay) {
    expiredAt(shop, 299);
    // The answer is held back for 300 ms so that the checking label can be seen first. The 900
    // cents then cover the 299, which gives a pay label and not an offer to add money.
    standin().script("GET", "/v1/billing/wallet", QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"balance_cents", 900}}}, {"delay_ms", 300}}});
    openSheet({shop});
    EXPECT_EQ(mainLabel(), "Checking balance…");
    EXPECT_FALSE(sheet()->mainButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return mainLabel() == "Pay $2.99"; }));
    EXPECT_TRUE(sheet()->mainButton()->isEnabled());
    EXPECT_TRUE(texts().contains("Renew Shop"));
}

TEST_F(BatchRenew, ABalanceThatCannotBeReadSaysSoAndPayStaysOff) {
    expiredAt(shop, 299);
    struct Case {
        const char* why;
        QJsonObject answer;
    };
    const Case cases[] = {
        {"the read failed", refusal(500, "internal", "Something went wrong.")},
        {"no wallet route", refusal(404, "unknown", "No such route.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Scripted three times so that a repeated read within the same case is refused too.
        standin().script("GET", "/v1/billing/wallet", QJsonArray{c.answer, c.answer, c.answer});
        openSheet({shop});
        ASSERT_TRUE(waitUntil([&] { return mainLabel() == "Your balance could not be read"; })) << mainLabel().toStdString();
        EXPECT_FALSE(sheet()->mainButton()->isEnabled());
        // A click on the disabled button must send nothing. The path counted is the renew one
        // because the phone is expired.
        click(sheet()->mainButton());
        EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-1002/subscription/renew"), 0);
        closeModals();
    }
}

TEST_F(BatchRenew, AnUnverifiedAddressShowsTheBannerAndPayStaysOff) {
    // Any refusal for an unconfirmed address tells the state.
    standin().script("GET", "/v1/billing/wallet",
                     QJsonArray{refusal(403, "email_not_verified", "Confirm your e-mail address first.")});
    // The refused read throws, and the state has by then noted the address as unverified.
    EXPECT_THROW(run(state.wallet().loadWallet()), ApiException);
    ASSERT_FALSE(state.accounts().emailVerified());
    // Plenty of money, so the disabled button below can be put down to the address and not to the
    // balance.
    wallet(20000, true);
    openSheet({shop});
    ASSERT_TRUE(sheet()->findChild<VerifyEmailBanner*>());
    EXPECT_TRUE(sheet()->findChild<VerifyEmailBanner*>()->wanted());
    EXPECT_EQ(mainLabel(), "Pay $1.96");
    EXPECT_FALSE(sheet()->mainButton()->isEnabled());
}

TEST_F(BatchRenew, TheRunStopsTryingOnceTheBalanceRunsOut) {
    wallet(20000, true);
    standin().script("POST", "/v1/devices/ph-1003/subscription/extend",
                     QJsonArray{refusal(402, "insufficient_balance", "Your balance is too low.")});
    // The order of the ids is the order of the run: shop is renewed, gaming is refused for lack of
    // money, and work is then never requested.
    openSheet({shop, gaming, work});
    click(sheet()->mainButton());
    ASSERT_TRUE(waitUntil([&] { return mainLabel() == "Done"; }));
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains("Renewed 1 of 3"));
    EXPECT_EQ(sheet()->accessibleName(), "Renewed 1 of 3");
    EXPECT_TRUE(shown.contains("Renewed"));
    EXPECT_TRUE(shown.contains("Your balance is too low.")) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains("Not tried: the balance ran out"));
    EXPECT_TRUE(shown.contains("The balance ran out part way. Add money, then renew the rest."));
    EXPECT_TRUE(sheet()->addMoneyButton()->isVisible());
    EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-1001/subscription/extend"), 0);
    EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-1002/subscription/extend"), 1);
    // After a partial run the sheet stays open with its results until Done is clicked.
    click(sheet()->mainButton());
    ASSERT_TRUE(waitUntil([&] { return top() == nullptr; }));
}

TEST_F(BatchRenew, APhoneThatLeavesTheAccountMidRunIsSkippedAndTheRunEnds) {
    wallet(20000, true);
    // The delay keeps the run busy with the first phone while the second is taken off the account.
    standin().script("POST", "/v1/devices/ph-1002/subscription/extend",
                     QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{}}, {"delay_ms", 300}}});
    openSheet({shop, gaming, work});
    click(sheet()->mainButton());
    // Waiting for the first request makes sure the run has begun before the phone is forgotten.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("POST", "/v1/devices/ph-1002/subscription/extend") == 1; }));
    state.phones().forget(gaming);
    ASSERT_TRUE(waitUntil([&] { return mainLabel() == "Done"; })) << mainLabel().toStdString();
    EXPECT_TRUE(sheet()->mainButton()->isEnabled());
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains("Renewed 2 of 3")) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains("No longer on your account"));
    // A missing phone is skipped, not taken for an empty balance, so the run still reaches the
    // third phone and ends at 2 of 3.
    EXPECT_FALSE(shown.contains("Not tried: the balance ran out"));
    EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-1003/subscription/extend"), 0);
    EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-1001/subscription/extend"), 1);
}

TEST_F(BatchRenew, RenewingEveryPhoneClosesTheSheetWithAToast) {
    wallet(20000, true);
    openSheet({shop});
    // The expected date is worked out from the phone's own paid-until date plus the 7 days of its
    // term, so the check does not depend on the seed's dates.
    EXPECT_TRUE(texts().contains(QStringLiteral("1 week · runs to ") +
                                 Fmt::date(state.phones().device(shop).paidUntil.addDays(7))));
    click(sheet()->mainButton());
    // With nothing failed the sheet closes by itself, without a click on Done.
    ASSERT_TRUE(waitUntil([&] { return top() == nullptr; }));
    EXPECT_EQ(toastText(), "Shop renewed");
    EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-1002/subscription/extend"), 1);
}

TEST_F(BatchRenew, AnExpiredPhoneIsRenewedRatherThanExtended) {
    phoneState(shop, {{"state", "expired"}});
    wallet(20000, true);
    openSheet({shop});
    EXPECT_TRUE(texts().contains("Expired · renews for 1 week"));
    click(sheet()->mainButton());
    ASSERT_TRUE(waitUntil([&] { return top() == nullptr; }));
    // An expired phone goes to the renew path, where a phone still paid for goes to extend, as in
    // the test before.
    EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-1002/subscription/renew"), 1);
}

TEST_F(BatchRenew, NothingToRenewOpensNoSheet) {
    shareTeamPhone();
    // Run to its end and not detached: with its one phone left out, the call finishes with false
    // and waits for nobody.
    EXPECT_FALSE(run(showBatchRenewSheet(pane(), {team})));
    EXPECT_EQ(toastText(), "Nothing to renew. Left out: 1 shared with you.");
    EXPECT_FALSE(top());
}

TEST_F(BatchRenew, TheRunGoesOnWhenTheSheetIsClosed) {
    wallet(20000, true);
    // Each answer takes 200 ms, so the sheet is closed while the run still has work to do.
    for (const QString& id : {shop, gaming})
        standin().script("POST", "/v1/devices/" + id + "/subscription/extend",
                         QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{}}, {"delay_ms", 200}}});
    openSheet({shop, gaming});
    click(sheet()->mainButton());
    closeModals();
    // The second phone's request shows that the run outlived its sheet.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("POST", "/v1/devices/ph-1003/subscription/extend") == 1; }));
    // The run ends by reading the balance again: only that read can see the new one.
    standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", 19000}, {"card_payments_enabled", true}});
    EXPECT_TRUE(waitUntil([&] { return state.wallet().walletCents() == 19000; }));
}
