#include "billing_fixture.h"

#include "billing/invoices_screen.h"
#include "billing/subscription_action_bar.h"
#include "billing/subscription_cards.h"
#include "billing/subscription_screen.h"
#include "billing/term_group.h"
#include "state/catalogue_area.h"
#include "state/subscriptions_area.h"
#include "theme/app_colors.h"
#include "util/fmt.h"
#include "widgets/app_switch.h"
#include "widgets/app_text_button.h"
#include "widgets/billing_term_sheet.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/fact_line.h"
#include "widgets/help_link.h"
#include "widgets/meter_bar.h"
#include "widgets/press_scale.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"

using namespace test;

namespace {

// The request paths further down spell these ids out, so a changed id has to be changed there as
// well.
const QString work = QStringLiteral("ph-1001");   // a month of Cloud, online, 20 days left
const QString shop = QStringLiteral("ph-1002");   // a week of Lite, offline, 4 days left
const QString rig = QStringLiteral("ph-1003");    // a quarter of Gaming, the biggest plan
// Used both as the `hold_ms` of a scripted answer and as the step given to `advance`, so that one
// step is enough to release the answer.
constexpr int holdMs = 100;

// Builds a phone without server or sign-in. Only the days vary; the card tests rely on the fixed
// values, such as 196 cents a week reading as "$1.96/week", and on auto-renewal being on unless a
// test turns it off.
RozorOdive phoneWith(int daysLeft) {
    RozorOdive phone;
    phone.name = QStringLiteral("Shop");
    phone.plan.name = QStringLiteral("Lite");
    phone.daysLeft = daysLeft;
    phone.term = BillingTerm::week;
    phone.paidUntil = QDateTime(QDate(2026, 3, 7), QTime(12, 0));
    phone.priceCents = 196;
    phone.status = DeviceStatus::online;
    return phone;
}

class SubscriptionPage : public BillingTest {
protected:
    // Throws instead of returning null, so an id that is not listed ends the test with an error
    // rather than a crash. The tests look the phone up again for each check and do not keep the
    // reference across a sync.
    RozorOdive& at(const QString& id) {
        RozorOdive* phone = state.phones().findDevice(id);
        if (!phone) throw std::out_of_range("not listed");
        return *phone;
    }

    // Signed in as `email`, the phone's page pushed into the pane and shown.
    SubscriptionScreen* openPage(const QString& id, const QString& email = QStringLiteral("demo@orvane.example")) {
        enter(email);
        // A fatal assertion inside `enter` only leaves `enter` itself, so the failure has to be
        // asked for here. The null it turns into is what the callers' `ASSERT_TRUE(page)` catches.
        if (HasFatalFailure()) return nullptr;
        return pushPage(id);
    }
    // The phone's page pushed into the pane of the open shell and shown.
    SubscriptionScreen* pushPage(const QString& id) {
        auto* page = new SubscriptionScreen(id);
        shell->pane()->push(page);
        // An `ASSERT_` macro cannot be used in a function that returns a value. If the wait fails
        // the test is marked as failed, but the page is still returned and the caller goes on.
        EXPECT_TRUE(waitUntil([&] { return page->isVisible() && page->showsPhone(); }));
        drainEvents();
        // `row` and `pickTerm` search this page, so after a second push they look at the newer
        // one.
        page_ = page;
        return page;
    }
    // Puts the phone into the stand-in's `change` and reads it again.
    void change(const QString& id, QJsonObject change) {
        change.insert("id", id);
        standin().control(QStringLiteral("phone_state"), change);
        // Before sign-in there is no account to sync, and the phones are first read later, by the
        // sign-in itself. Tests can therefore call this ahead of `openPage` and have the page
        // start in the changed state.
        if (state.signedIn()) run(state.phones().syncDevice(id));
    }
    // Finds a row by the exact text of one of its labels, on the page pushed last, so a page must
    // have been pushed first. A hidden row gives null just like an absent one, which lets a test
    // check that a row is not offered.
    SettingsRow* row(const QString& label) const {
        for (SettingsRow* found : page_->findChildren<SettingsRow*>()) {
            if (!found->isVisible()) continue;
            for (StyledText* text : found->findChildren<StyledText*>())
                if (text->text() == label) return found;
        }
        return nullptr;
    }
    // Gives an empty list when no confirmation sheet is shown, so a `contains` check fails instead
    // of crashing.
    QStringList sheetTexts() const {
        QStringList texts;
        if (auto* sheet = shown<ConfirmationSheet>())
            for (StyledText* text : sheet->findChildren<StyledText*>()) texts << text->text();
        return texts;
    }
    // A sheet exists before its opening transition has ended. Tests wait for this before they
    // press something in it or close it.
    bool sheetSettled() {
        return waitUntil([&] { return top() && !top()->isTransitioning(); });
    }
    // Counts answered requests only. A request whose answer is still held back is not in this
    // number, which is why `received` exists beside it.
    qsizetype requestsOf(const QString& method, const QString& path) { return standin().answered(method, path).size(); }

    // Requests that reached the stand-in, answered or still held.
    qsizetype received(const QString& method, const QString& path) { return standin().sentCount(method, path); }
    // Opens the term sheet from the page's row and picks the term with that label.
    void pickTerm(const QString& label) {
        // Assertions that fail here only leave this helper, so callers wrap it in
        // `ASSERT_NO_FATAL_FAILURE`.
        ASSERT_TRUE(row(QStringLiteral("Billing term")));
        row(QStringLiteral("Billing term"))->press()->activate();
        ASSERT_TRUE(waitUntil([&] { return shown<BillingTermSheet>() != nullptr; }));
        ASSERT_TRUE(sheetSettled());
        SettingsRow* picked = nullptr;
        // The search is limited to the sheet, because the page behind it has settings rows of its
        // own.
        for (SettingsRow* found : shown<BillingTermSheet>()->findChildren<SettingsRow*>())
            for (StyledText* text : found->findChildren<StyledText*>())
                if (text->text() == label) picked = found;
        ASSERT_TRUE(picked);
        picked->press()->activate();
    }
    // When there is no body the result is an empty object, so a test can poll it with `contains`
    // before the request has gone out.
    QJsonObject lastBody(const QString& method, const QString& path) {
        return standin().lastSent(method, path)["body"].toObject();
    }


    // Turns null by itself once the page is destroyed, so it cannot be left pointing at a page
    // that was popped.
    QPointer<SubscriptionScreen> page_;
};

}  // namespace

// ---- The cards

TEST(SubscriptionCards, TheToneWarmsAsTheEndNears) {
    // The cases sit on both sides of each boundary: 3 days is still the error colour and 4 the
    // warning, 7 is still the warning and 8 the accent.
    struct Case {
        int days;
        ColorRef tone;
    };
    const Case cases[] = {{0, &AppColors::error},   {1, &AppColors::error},   {3, &AppColors::error},
                          {4, &AppColors::warning}, {7, &AppColors::warning}, {8, &AppColors::accent}};
    ActiveCard card;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        card.set(phoneWith(c.days));
        // Compares the colour function the card chose; the next check compares the colour the
        // meter really has.
        EXPECT_TRUE(card.tone() == c.tone);
        EXPECT_EQ(card.meter()->currentColor(), c.tone());
        EXPECT_EQ(card.daysText(), QString::number(c.days) + QStringLiteral(" days remaining"));
    }
}

TEST(SubscriptionCards, TheActiveCardSaysWhetherItRenewsAndWhatItCosts) {
    ActiveCard card;
    RozorOdive phone = phoneWith(5);
    card.set(phone);
    EXPECT_EQ(card.planText(), QStringLiteral("LITE PLAN"));
    EXPECT_EQ(card.pillText(), QStringLiteral("Active"));
    EXPECT_EQ(card.endText(), QStringLiteral("Renews ") + Fmt::dateLong(phone.paidUntil));
    EXPECT_EQ(card.priceText(), QStringLiteral("$1.96/week"));
    // The meter shows the share of the term that is left: 5 days of a 7-day week.
    EXPECT_DOUBLE_EQ(card.meter()->value(), 5.0 / 7);
    // The same card is set a second time, so each text has to be replaced and not only filled in
    // once. The term changes along with the price because the price text carries the unit.
    phone.autoRenew = false;
    phone.term = BillingTerm::month;
    phone.priceCents = 599;
    card.set(phone);
    EXPECT_EQ(card.pillText(), QStringLiteral("Ending"));
    EXPECT_EQ(card.endText(), QStringLiteral("Ends ") + Fmt::dateLong(phone.paidUntil));
    EXPECT_EQ(card.priceText(), QStringLiteral("$5.99/month"));
}

// The sentence depends on the reason, on whether the phone is shared and on its status. Someone
// the phone is shared with is told about the owner's part and not asked to add money. The last
// case keeps a reason on a phone that is online, to check that the reason alone does not decide.
TEST(SubscriptionCards, AStoppedPhoneSaysWhyAndWhatStartsItAgain) {
    struct Case {
        std::optional<SuspensionReason> reason;
        bool shared;
        DeviceStatus status;
        const char* line;
    };
    const Case cases[] = {
        {SuspensionReason::walletOwing, false, DeviceStatus::suspended,
         "Stopped: your balance is not paid. Add money and Shop starts again on its own. Extending does not restart it."},
        {SuspensionReason::walletOwing, true, DeviceStatus::suspended, "Stopped: the owner's balance is not paid."},
        {SuspensionReason::dunningExhausted, false, DeviceStatus::suspended,
         "Stopped: the renewal was not paid. Add money, then extend below and Shop starts again."},
        {SuspensionReason::dunningExhausted, true, DeviceStatus::suspended,
         "Stopped: the renewal was not paid. The owner can extend it to start it again."},
        {std::nullopt, false, DeviceStatus::suspended, ""},
        {SuspensionReason::walletOwing, false, DeviceStatus::online, ""},
    };
    ActiveCard card;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RozorOdive phone = phoneWith(10);
        phone.status = c.status;
        phone.suspensionReason = c.reason;
        // A default-made value is enough: the card has to go by the presence of `sharedFrom`, not
        // by its contents.
        if (c.shared) phone.sharedFrom = SharedFrom{};
        // One card serves all the cases. A fact line left over from the case before, even one only
        // waiting to be deleted, would still be a child and would be counted below.
        card.set(phone);
        EXPECT_EQ(card.suspensionText(), QString::fromUtf8(c.line));
        // The line is a fact line: only its icon takes the warning colour.
        const QList<FactLine*> lines = card.findChildren<FactLine*>();
        ASSERT_EQ(lines.size(), *c.line ? 1 : 0);
        if (lines.isEmpty()) continue;
        const auto* text = lines.first()->findChild<StyledText*>();
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), QString::fromUtf8(c.line));
        EXPECT_EQ(text->textStyle().color, AppColors::textSecondary());
    }
}

TEST(SubscriptionCards, TheExpiredCardIsOnlyFaintlyTinted) {
    ExpiredCard card({});
    RozorOdive phone = phoneWith(0);
    phone.status = DeviceStatus::expired;
    card.set(phone, true);
    // The card is in no layout here, so the test gives it a size. The pixel read below is placed
    // relative to that size.
    card.resize(420, card.sizeHint().height());
    card.show();
    drainEvents();
    // The image is filled with the page colour first, so that the card's translucent tint has
    // something to blend with.
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(AppColors::bg());
    // With `DrawChildren` alone, Qt leaves out the widget's window background, which would
    // otherwise be painted over the colour just filled in.
    card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Below the button, inside the card: the page seen through 7 % of the error colour.
    const QColor inside = image.pixelColor(card.width() / 2, card.height() - 6);
    const QColor error = AppColors::error();
    const QColor page = AppColors::bg();
    // Mixes one channel: a tint of 200 over a ground of 20 gives 14 + 18.6, rounded to 33. The
    // checks allow a difference of 3 for rounding while painting.
    const auto mix = [](int tint, int ground) { return qRound(tint * 0.07 + ground * 0.93); };
    EXPECT_NEAR(inside.red(), mix(error.red(), page.red()), 3);
    EXPECT_NEAR(inside.green(), mix(error.green(), page.green()), 3);
    EXPECT_NEAR(inside.blue(), mix(error.blue(), page.blue()), 3);
}

TEST(SubscriptionCards, TheExpiredCardSaysWhetherTheDataIsKept) {
    ExpiredCard card({});
    RozorOdive phone = phoneWith(0);
    phone.status = DeviceStatus::expired;
    phone.retainedUntil = QDateTime(QDate(2026, 3, 12), QTime(9, 0));
    // The second argument decides whether the button can be pressed. It is independent of the
    // retention date, which only chooses the sentence.
    card.set(phone, true);
    EXPECT_EQ(card.headline(), QStringLiteral("Shop: subscription expired"));
    EXPECT_EQ(card.retentionText(),
              QStringLiteral("Your device and data will be retained until %1.").arg(Fmt::dateLong(*phone.retainedUntil)));
    EXPECT_EQ(card.renewButton()->label(), QStringLiteral("Renew · $1.96"));
    EXPECT_TRUE(card.renewButton()->isEnabled());
    // Without a date there is nothing left to keep, so the text changes from a promise to a
    // warning that renewing starts fresh.
    phone.retainedUntil.reset();
    card.set(phone, false);
    EXPECT_EQ(card.retentionText(), QStringLiteral("The data on this device has been removed. Renewing starts it fresh."));
    EXPECT_FALSE(card.renewButton()->isEnabled());
}

// ---- The page

TEST_F(SubscriptionPage, AnActivePhoneShowsItsTimeRowsAndRenewalButton) {
    SubscriptionScreen* page = openPage(work);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->activeCard());
    EXPECT_FALSE(page->expiredCard());
    // Compared with the phone in `state` rather than a fixed number, so the check is that the page
    // shows what was loaded.
    EXPECT_EQ(page->activeCard()->daysText(), QStringLiteral("%1 days remaining").arg(at(work).daysLeft));
    EXPECT_TRUE(named(QStringLiteral("Auto-renew")));
    EXPECT_TRUE(page->autoRenewSwitch()->value());
    EXPECT_TRUE(row(QStringLiteral("Billing term")));
    ASSERT_TRUE(row(QStringLiteral("Upgrade plan")));
    EXPECT_TRUE(named(QStringLiteral("Upgrade plan Pro from $17.99")));
    EXPECT_TRUE(row(QStringLiteral("Invoices")));
    // The refund is loaded only for a running phone; the test of the expired page expects the
    // opposite.
    EXPECT_TRUE(page->termGroup()->loadsRefund());
    ASSERT_TRUE(page->renewalButton());
    EXPECT_EQ(page->renewalButton()->label(), QStringLiteral("Cancel renewal"));
    // `isVisibleTo` asks whether the bar would show when the page does, so the state of the
    // windows around it does not matter.
    EXPECT_TRUE(page->actionBar()->isVisibleTo(page));
    const auto* help = page->findChild<HelpLink*>();
    ASSERT_TRUE(help);
    EXPECT_EQ(help->url(), Site::webBase() + QStringLiteral("/kb/renewals-and-expiry"));
}

TEST_F(SubscriptionPage, AnExpiredPhoneIsRenewedFromItsCardAndKeepsItsRows) {
    // `retained_days` is what yields the sentence with a date. The tests that leave it out get the
    // one saying the data has been removed.
    change(shop, {{"state", "expired"}, {"renews_in_days", -1}, {"retained_days", 5}});
    SubscriptionScreen* page = openPage(shop);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->expiredCard());
    EXPECT_FALSE(page->activeCard());
    EXPECT_FALSE(page->renewalButton());
    EXPECT_FALSE(page->actionBar()->isVisibleTo(page));
    EXPECT_FALSE(page->termGroup()->loadsRefund());
    EXPECT_TRUE(named(QStringLiteral("Auto-renew")));
    EXPECT_TRUE(row(QStringLiteral("Billing term")));
    EXPECT_TRUE(row(QStringLiteral("Upgrade plan")));
    EXPECT_TRUE(page->expiredCard()->retentionText().startsWith(QStringLiteral("Your device and data will be retained until")));

    PrimaryButton* renew = page->expiredCard()->renewButton();
    ASSERT_TRUE(renew->isEnabled());
    // The button belongs to the expired card, which gives way to the active card after a renewal,
    // so `renew` is not used again below.
    renew->activate();
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Shop renewed, starting up"); }));
    // Set up again, the page shows the running phone's card.
    EXPECT_TRUE(page->activeCard());
    EXPECT_EQ(at(shop).status, DeviceStatus::provisioning);
}

// Both actions touch the same subscription, so the button has to be disabled from the moment the
// term change starts until its answer is in.
TEST_F(SubscriptionPage, RenewingIsHeldWhileATermChangeIsUnderWay) {
    change(shop, {{"state", "expired"}, {"renews_in_days", -1}});
    SubscriptionScreen* page = openPage(shop);
    ASSERT_TRUE(page && page->expiredCard());
    EXPECT_TRUE(page->expiredCard()->retentionText().startsWith(QStringLiteral("The data on this device has been removed")));
    standin().script("PATCH", "/v1/devices/ph-1002/subscription",
                     QJsonArray{QJsonObject{{"body", QJsonObject{{"subscription", QJsonObject{{"term", "month"}}}}}, {"hold_ms", holdMs}}});
    // The change is started through `state`, not through the page, which shows that the page
    // follows a change it did not begin. The result is kept so that `run` can finish it below.
    auto changing = state.subscriptions().setTerm(shop, BillingTerm::month);
    drainEvents();
    EXPECT_FALSE(page->expiredCard()->renewButton()->isEnabled());
    // The price on the button is compared with the phone's own price for its term at that moment,
    // so the label has to agree with the state during the change too.
    EXPECT_EQ(page->expiredCard()->renewButton()->label(),
              QStringLiteral("Renew · ") + Fmt::price(at(shop).termPriceCents() / 100.0));
    ASSERT_TRUE(waitUntil([&] { return lastBody("PATCH", "/v1/devices/ph-1002/subscription").contains("term"); }));
    standin().advance(std::chrono::milliseconds(holdMs));
    run(std::move(changing));
    EXPECT_TRUE(page->expiredCard()->renewButton()->isEnabled());
}

TEST_F(SubscriptionPage, AnUnconfirmedAddressCannotRenew) {
    // The phone is handed over before sign-in, so the unconfirmed account already has it on its
    // first load.
    standin().control(QStringLiteral("hand_over"), QJsonObject{{"id", shop}, {"to", "unverified@orvane.example"}});
    change(shop, {{"state", "expired"}, {"renews_in_days", -1}});
    SubscriptionScreen* page = openPage(shop, QStringLiteral("unverified@orvane.example"));
    ASSERT_TRUE(page && page->expiredCard());
    EXPECT_FALSE(page->expiredCard()->renewButton()->isEnabled());
    const auto* banner = page->findChild<VerifyEmailBanner*>();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->wanted());
}

TEST_F(SubscriptionPage, RenewingShortOfMoneyOpensTheTopUpSizedToTheShortfall) {
    change(shop, {{"state", "expired"}, {"renews_in_days", -1}});
    // A week of Lite costs 196 cents. With 50 in the wallet, 146 are short, which the sheet has to
    // show as $1.46.
    standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", 50}});
    SubscriptionScreen* page = openPage(shop);
    ASSERT_TRUE(page && page->expiredCard());
    page->expiredCard()->renewButton()->activate();
    ASSERT_TRUE(waitUntil([&] { return topUp() != nullptr; }));
    // Keeps the text up to its second full stop: "Short by $1" and "46" are joined again to "Short
    // by $1.46", and whatever follows is dropped.
    EXPECT_EQ(topUp()->shortfallText().section(u'.', 0, 1), QStringLiteral("Short by $1.46"));
    EXPECT_EQ(at(shop).status, DeviceStatus::expired);
}

// The time bought so far decides how long a copy is kept: 1 day bought keeps none, 30 keep it for
// 1 day and 90 for 7 days. The first loop only opens and closes the sheet; the confirmed
// cancellation comes after it.
TEST_F(SubscriptionPage, CancellingRenewalAsksWithTheRetentionSentence) {
    struct Case {
        int purchasedDays;
        const char* sentence;
    };
    const Case cases[] = {
        {1, "After that, the phone and everything on it is erased — this one has not bought enough time to keep a copy."},
        {30, "After that, your data is kept for 1 day in case you change your mind."},
        {90, "After that, your data is kept for 7 days in case you change your mind."},
    };
    SubscriptionScreen* page = openPage(work);
    ASSERT_TRUE(page);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.purchasedDays);
        // Written straight into the local state, with no request and no sync. The sheet must
        // therefore work out its sentence when the button is pressed.
        at(work).purchasedDays = c.purchasedDays;
        page->renewalButton()->activate();
        ASSERT_TRUE(waitUntil([&] { return shown<ConfirmationSheet>() != nullptr; }));
        ASSERT_TRUE(sheetSettled());
        // The date and the retention sentence have to be one text on the sheet, because `contains`
        // compares whole entries of the list.
        const QString message = QStringLiteral("Work phone keeps running until %1. ").arg(Fmt::dateLong(at(work).paidUntil)) +
                                QString::fromUtf8(c.sentence);
        EXPECT_TRUE(sheetTexts().contains(message)) << sheetTexts().join('|').toStdString();
        EXPECT_TRUE(sheetTexts().contains(QStringLiteral("Cancel renewal?")));
        EXPECT_EQ(shown<ConfirmationSheet>()->confirmButton()->label(), QStringLiteral("Cancel renewal"));
        EXPECT_EQ(shown<ConfirmationSheet>()->buttonColor(), AppColors::surface3());
        closeTop();
    }
    // Closing the sheet three times must have sent nothing. It also means that the body checked
    // below can only come from the confirmed press.
    EXPECT_EQ(requestsOf("PATCH", "/v1/devices/ph-1001/subscription"), 0);
    EXPECT_TRUE(at(work).autoRenew);

    page->renewalButton()->activate();
    ASSERT_TRUE(waitUntil([&] { return shown<ConfirmationSheet>() != nullptr; }));
    ASSERT_TRUE(sheetSettled());
    shown<ConfirmationSheet>()->confirmButton()->activate();
    const QString toast = QStringLiteral("Renewal cancelled, active until %1").arg(Fmt::date(at(work).paidUntil));
    ASSERT_TRUE(waitUntil([&] { return toastText() == toast; }));
    EXPECT_EQ(lastBody("PATCH", "/v1/devices/ph-1001/subscription"), (QJsonObject{{"auto_renew", false}}));
    EXPECT_FALSE(page->autoRenewSwitch()->value());
    EXPECT_EQ(page->renewalButton()->label(), QStringLiteral("Resume renewal"));
    EXPECT_EQ(page->activeCard()->pillText(), QStringLiteral("Ending"));
}

// Turning renewal off by the switch needs no confirmation and shows no toast, unlike the cancel
// button. Resuming does show one.
TEST_F(SubscriptionPage, TheSwitchAndResumeActWithoutAsking) {
    SubscriptionScreen* page = openPage(work);
    ASSERT_TRUE(page);
    page->autoRenewSwitch()->activate();
    EXPECT_FALSE(shown<ConfirmationSheet>());
    ASSERT_TRUE(waitUntil([&] { return requestsOf("PATCH", "/v1/devices/ph-1001/subscription") == 1; }));
    EXPECT_EQ(lastBody("PATCH", "/v1/devices/ph-1001/subscription"), (QJsonObject{{"auto_renew", false}}));
    // The button's label has to follow the switch, since the next press relies on it meaning
    // resume and not cancel.
    ASSERT_TRUE(waitUntil([&] { return page->renewalButton()->label() == QStringLiteral("Resume renewal"); }));
    run(state.phones().syncDevice(work));   // the switch's own answer is in by now
    EXPECT_TRUE(toastText().isEmpty()) << toastText().toStdString();

    page->renewalButton()->activate();
    EXPECT_FALSE(shown<ConfirmationSheet>());
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Auto-renew is back on"); }));
    EXPECT_EQ(lastBody("PATCH", "/v1/devices/ph-1001/subscription"), (QJsonObject{{"auto_renew", true}}));
    EXPECT_TRUE(page->autoRenewSwitch()->value());
}

TEST_F(SubscriptionPage, ARefusedSwitchFlipsBackAndSaysWhy) {
    SubscriptionScreen* page = openPage(work);
    ASSERT_TRUE(page);
    // Counted before the press, so that the read caused by the refusal can be told apart from
    // those made while the page opened.
    const qsizetype reads = requestsOf("GET", "/v1/devices/ph-1001");
    standin().script("PATCH", "/v1/devices/ph-1001/subscription",
                     QJsonArray{refusal(409, "renewal_locked", "Renewal can't change during a payment.")});
    page->autoRenewSwitch()->activate();
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Renewal can't change during a payment."); }));
    EXPECT_TRUE(page->autoRenewSwitch()->value());
    EXPECT_TRUE(at(work).autoRenew);
    // The re-read that follows the refusal is answered before the page goes.
    ASSERT_TRUE(waitUntil([&] { return requestsOf("GET", "/v1/devices/ph-1001") > reads; }));
}

TEST_F(SubscriptionPage, APickedTermIsSentAndConfirmed) {
    SubscriptionScreen* page = openPage(shop);
    ASSERT_TRUE(page);
    ASSERT_NO_FATAL_FAILURE(pickTerm(BillingTerm(BillingTerm::month).label()));
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Renewing every month from now on"); }));
    // The whole body is compared, so a term change may not send the renewal setting along with it.
    EXPECT_EQ(lastBody("PATCH", "/v1/devices/ph-1002/subscription"), (QJsonObject{{"term", "month"}}));
    ASSERT_TRUE(row(QStringLiteral("Billing term")));
    EXPECT_TRUE(row(QStringLiteral("Billing term"))->press()->faceText().contains(QStringLiteral("1 month")));
}

// The row is left out when no plan is bigger. The hint and the list are static functions of a
// state and a phone, so they can be checked for phones other than the one on the page.
TEST_F(SubscriptionPage, TheBiggestPlanOffersNoUpgrade) {
    SubscriptionScreen* page = openPage(rig);
    ASSERT_TRUE(page);
    EXPECT_FALSE(row(QStringLiteral("Upgrade plan")));
    EXPECT_EQ(SubscriptionScreen::upgradeHint(state, at(rig)), QStringLiteral("Top tier"));
    EXPECT_EQ(SubscriptionScreen::upgradeHint(state, at(shop)), QStringLiteral("Cloud from $9.99"));
    QStringList bigger;
    for (const Plan& plan : SubscriptionScreen::biggerPlans(state, at(work))) bigger << plan.id;
    EXPECT_EQ(bigger, (QStringList{"pro", "gaming"}));
    // A plan priced like the phone's is not bigger.
    RozorOdive same = at(shop);
    // 999 cents is the price Cloud is offered at, "$9.99". An equal price must not count as an
    // upgrade, so the comparison has to be strict. `same` is a copy, which leaves the listed phone
    // as it was.
    same.plan.monthlyCents = 999;
    for (const Plan& plan : SubscriptionScreen::biggerPlans(state, same)) EXPECT_NE(plan.id, QStringLiteral("cloud"));
}

// With no plans loaded the hint is "Top tier" even for a Lite phone, so the hint alone does not
// prove that a phone has the biggest plan. The last test covers how the page treats its row in
// that state.
TEST(SubscriptionUpgradeHint, NothingIsBiggerBeforeTheCatalogueHasLoaded) {
    RozorOdiveApi api;
    AppState state{api};
    EXPECT_TRUE(SubscriptionScreen::biggerPlans(state, phoneWith(5)).isEmpty());
    EXPECT_EQ(SubscriptionScreen::upgradeHint(state, phoneWith(5)), QStringLiteral("Top tier"));
}

TEST_F(SubscriptionPage, AnUpgradeUnderWayIsExplained) {
    change(work, {{"state", "maintenance"}, {"upgrading", true}});
    SubscriptionScreen* page = openPage(work);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->upgradingText(),
              QStringLiteral("Upgrading to the Cloud plan. Work phone is being rebuilt with more power and will be back online "
                             "in a few minutes. Nothing on it is lost."));
    // Now that the account is signed in, `change` also syncs the phone, and the open page has to
    // drop the sentence without being pushed again.
    change(work, {{"state", "online"}, {"upgrading", false}});
    EXPECT_TRUE(waitUntil([&] { return page->upgradingText().isEmpty(); }));
}

TEST_F(SubscriptionPage, InvoicesOpenForThisPhone) {
    SubscriptionScreen* page = openPage(work);
    ASSERT_TRUE(page);
    row(QStringLiteral("Invoices"))->press()->activate();
    // The cast gives null until the invoices screen is on top of the pane, so this waits for the
    // right kind of screen and not just for any change.
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<InvoicesScreen*>(shell->pane()->top()) != nullptr; }));
    const InvoicesScreen::Options& options = dynamic_cast<InvoicesScreen*>(shell->pane()->top())->options();
    EXPECT_EQ(options.kind, InvoiceKind::purchase);
    EXPECT_FALSE(options.allKinds);
    EXPECT_EQ(options.deviceId, work);
    EXPECT_EQ(options.subtitle, QStringLiteral("Work phone"));
}

TEST_F(SubscriptionPage, APhoneThatLeavesTheAccountLeavesAnEmptyPage) {
    SubscriptionScreen* page = openPage(shop);
    ASSERT_TRUE(page);
    standin().control(QStringLiteral("hand_over"), QJsonObject{{"id", shop}, {"to", "other@orvane.example"}});
    run(state.phones().syncDevice(shop));
    ASSERT_FALSE(state.phones().deviceOrNull(shop));
    // The page object stays in the pane and must cope with having no phone to show.
    EXPECT_TRUE(waitUntil([&] { return !page->showsPhone(); }));
}

TEST_F(SubscriptionPage, TheActionsAreReachedByKeys) {
    SubscriptionScreen* page = openPage(work);
    ASSERT_TRUE(page);
    page->renewalButton()->setFocus();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shown<ConfirmationSheet>() != nullptr; }));
    ASSERT_TRUE(sheetSettled());
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return shown<ConfirmationSheet>() == nullptr; }));
    // Escape must not count as a confirmation. The zero also makes sure that the single request
    // awaited below comes from the switch.
    EXPECT_EQ(requestsOf("PATCH", "/v1/devices/ph-1001/subscription"), 0);

    page->autoRenewSwitch()->setFocus();
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return requestsOf("PATCH", "/v1/devices/ph-1001/subscription") == 1; }));
    EXPECT_EQ(lastBody("PATCH", "/v1/devices/ph-1001/subscription"), (QJsonObject{{"auto_renew", false}}));
}

TEST_F(SubscriptionPage, ARefusedTermChangeSaysWhyAndShowsTheOldTermAgain) {
    SubscriptionScreen* page = openPage(shop);
    ASSERT_TRUE(page);
    standin().script("PATCH", "/v1/devices/ph-1002/subscription",
                     QJsonArray{refusal(409, "renewal_locked", "Renewal can't change during a payment.")});
    ASSERT_NO_FATAL_FAILURE(pickTerm(BillingTerm(BillingTerm::month).label()));
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Renewal can't change during a payment."); }));
    EXPECT_EQ(at(shop).term, BillingTerm::week);
    // Price and term belong together: after the refusal both have to read as a week at 196 cents,
    // with nothing of the picked month left.
    EXPECT_EQ(at(shop).priceCents, 196);
    ASSERT_TRUE(row(QStringLiteral("Billing term")));
    EXPECT_TRUE(row(QStringLiteral("Billing term"))->press()->faceText().contains(BillingTerm(BillingTerm::week).label()));
    // The re-read after the refusal ends the change.
    EXPECT_TRUE(waitUntil([&] { return !state.subscriptions().changingTerm(shop); }));
}

// The top-up sheet is for a shortage of money only. Any other refusal shows the server's message
// and leaves the expired card in place, ready for another try.
TEST_F(SubscriptionPage, ARenewRefusedForAnotherReasonSaysWhy) {
    change(shop, {{"state", "expired"}, {"renews_in_days", -1}});
    SubscriptionScreen* page = openPage(shop);
    ASSERT_TRUE(page && page->expiredCard());
    standin().script("POST", "/v1/devices/ph-1002/subscription/renew",
                     QJsonArray{refusal(409, "device_busy", "This phone is busy. Try again in a moment.")});
    page->expiredCard()->renewButton()->activate();
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("This phone is busy. Try again in a moment."); }));
    EXPECT_FALSE(topUp());
    EXPECT_EQ(at(shop).status, DeviceStatus::expired);
    EXPECT_TRUE(page->expiredCard());
}

// A request outlives the page that sent it. Whether the answer is a refusal or a success, it must
// not raise a toast once the page has been popped, nor touch the page.
TEST_F(SubscriptionPage, APageClosedWhileItsRequestIsHeldSaysNothing) {
    struct Case {
        const char* what;
        QString id;
        QString method;
        QString path;
        QJsonObject answer;
    };
    const QJsonObject renewed{{"body", QJsonObject{{"subscription", QJsonObject{{"term", "week"}, {"auto_renew", true}}}}}};
    const Case cases[] = {
        {"switch refused", work, "PATCH", "/v1/devices/ph-1001/subscription",
         refusal(409, "renewal_locked", "Renewal can't change during a payment.")},
        {"renew refused", shop, "POST", "/v1/devices/ph-1002/subscription/renew",
         refusal(409, "device_busy", "This phone is busy. Try again in a moment.")},
        {"renewed", shop, "POST", "/v1/devices/ph-1002/subscription/renew", renewed},
    };
    // One change serves both renew cases: the first of them is refused, so the phone is still
    // expired when the next one opens its page.
    change(shop, {{"state", "expired"}, {"renews_in_days", -1}});
    enter();
    ASSERT_FALSE(HasFatalFailure());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Held weakly because popping may destroy the page while the test still has the variable.
        QPointer<SubscriptionScreen> page = pushPage(c.id);
        ASSERT_TRUE(page);
        QJsonObject held = c.answer;
        held.insert("hold_ms", holdMs);
        standin().script(c.method, c.path, QJsonArray{held});
        // Two of the cases use the same path, so the counts from before the press are needed to
        // recognise this round's own request.
        const qsizetype sent = received(c.method, c.path);
        const qsizetype reads = requestsOf("GET", "/v1/devices/" + c.id);
        if (page->expiredCard())
            page->expiredCard()->renewButton()->activate();
        else
            page->autoRenewSwitch()->activate();
        // Popping earlier could close the page before anything was sent, and the case would pass
        // without testing a late answer.
        ASSERT_TRUE(waitUntil([&] { return received(c.method, c.path) > sent; }));
        ASSERT_TRUE(shell->pane()->pop());
        drainEvents();
        standin().advance(std::chrono::milliseconds(holdMs));
        // Whatever the action does after its answer ends with a re-read of the phone.
        ASSERT_TRUE(waitUntil([&] { return requestsOf("GET", "/v1/devices/" + c.id) > reads; }));
        // Another full round trip gives a late toast time to appear; checking for its absence any
        // sooner would prove little.
        run(state.phones().syncDevice(c.id));
        drainEvents();
        EXPECT_TRUE(toastText().isEmpty()) << toastText().toStdString();
    }
}

// The wording follows the phone's state: an expired one is to be renewed, a running one extended.
// Both phones are handed over before sign-in so that one account shows both pages.
TEST_F(SubscriptionPage, TheAddressBannerNamesWhatTheConfirmationIsFor) {
    standin().control(QStringLiteral("hand_over"), QJsonObject{{"id", shop}, {"to", "unverified@orvane.example"}});
    standin().control(QStringLiteral("hand_over"), QJsonObject{{"id", work}, {"to", "unverified@orvane.example"}});
    change(shop, {{"state", "expired"}, {"renews_in_days", -1}});
    enter(QStringLiteral("unverified@orvane.example"));
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        QString id;
        const char* title;
    };
    const Case cases[] = {{shop, "Verify your email to renew"}, {work, "Verify your email to extend"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SubscriptionScreen* page = pushPage(c.id);
        ASSERT_TRUE(page);
        const auto* banner = page->findChild<VerifyEmailBanner*>();
        // `wanted` is checked before the texts, so a banner that exists but is not called for
        // fails here.
        ASSERT_TRUE(banner && banner->wanted());
        QStringList texts;
        for (const StyledText* text : banner->findChildren<StyledText*>()) texts << text->text();
        EXPECT_TRUE(texts.contains(QString::fromLatin1(c.title))) << texts.join('|').toStdString();
    }
}

TEST_F(SubscriptionPage, TheUpgradeRowWaitsForTheCatalogue) {
    // A first load whose catalogue failed; the phones read on their own afterwards.
    standin().script("GET", "/v1/plans", QJsonArray{refusal(500, "server_error", "Something went wrong.")});
    // Sign-in reports failure because its first load did not complete, yet the session is good
    // enough for the phones to be read next.
    ASSERT_FALSE(run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
    run(state.phones().loadDevices());
    ASSERT_TRUE(state.phones().findDevice(work));
    ASSERT_FALSE(state.catalogue().catalogLoaded());
    // The shell is opened directly, since `openPage` would go through `enter` and sign in again.
    open();
    SubscriptionScreen* page = pushPage(work);
    ASSERT_TRUE(page);
    EXPECT_FALSE(row(QStringLiteral("Upgrade plan")));
    // Only the upgrade row depends on the plans; the rest of the page must not wait for them.
    EXPECT_TRUE(row(QStringLiteral("Billing term")));
    run(state.catalogue().loadCatalog());
    ASSERT_TRUE(state.catalogue().catalogLoaded());
    // The row has to appear on the page that is already open, so the page must react to the
    // catalogue arriving.
    EXPECT_TRUE(waitUntil([&] { return row(QStringLiteral("Upgrade plan")) != nullptr; }));
}
