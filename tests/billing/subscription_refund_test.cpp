#include "billing_fixture.h"

#include "billing/subscription_refund.h"
#include "billing/subscription_screen.h"
#include "billing/term_group.h"
#include "billing/upgrade_parts.h"
#include "state/subscriptions_area.h"
#include "support/new_ticket_sheet.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "util/fmt.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/haptics.h"
#include "widgets/press_scale.h"
#include "widgets/secondary_button.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"
#include "widgets/toast_card.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace test;

namespace {

const QString refundWork = QStringLiteral("ph-1001");   // a month of Cloud, nothing paid ahead
const QString refundShop = QStringLiteral("ph-1002");   // a week of Lite, 4 days left
constexpr qint64 refundLiteWeekCents = 196;
// Reading the quote and making the refund share this path and differ only in the method, GET or
// POST, so counts and scripts always name the method.
const QString refundQuotePath = QStringLiteral("/v1/devices/ph-1002/subscription/refund");

// The term is always a month, so tests that need another one overwrite it. Zero `purchasedDays`
// stands for an upgrade's share, which has money but no days of its own. `startsOn` stays unset.
RefundItem refundLeg(int purchasedDays, double remainingDays, qint64 paidCents, qint64 refundCents) {
    RefundItem item;
    item.term = BillingTerm::month;
    item.purchasedDays = purchasedDays;
    item.remainingDays = remainingDays;
    item.paidCents = paidCents;
    item.refundCents = refundCents;
    return item;
}

// Joins each line's three parts so that a whole breakdown is compared in one go. An empty detail
// still leaves its place, as in "Used 18 days |  | −$5.83".
QStringList refundLineTexts(const QList<RefundSheet::Line>& lines) {
    QStringList out;
    for (const RefundSheet::Line& line : lines)
        out << line.label + " | " + line.detail + " | " + line.amount;
    return out;
}

class Refund : public BillingTest {
protected:
    void SetUp() override {
        BillingTest::SetUp();
        // Every haptic goes into `impacts` instead of to a device, so a test can count them by
        // kind.
        Haptics::setSink([this](HapticImpact kind) { impacts << kind; });
    }
    void TearDown() override {
        // The sink captures this fixture, so it is cleared before teardown goes on; otherwise a
        // late haptic would write into an object that is gone.
        Haptics::setSink({});
        BillingTest::TearDown();
    }

    // A second week of the shop's Lite bought ahead, so one term has not started.
    void payAhead() { run(state.subscriptions().extendBy(refundShop, BillingTerm::week)); }

    // Waits until the page is visible and shows its phone, but not for its refund quote, which is
    // a separate read that tests wait for themselves. The wait uses a non-fatal check because the
    // function returns a value.
    SubscriptionScreen* openPage(const QString& id) {
        auto* page = new SubscriptionScreen(id);
        shell->pane()->push(page);
        EXPECT_TRUE(waitUntil([&] { return page->isVisible() && page->showsPhone(); }));
        drainEvents();
        page_ = page;
        return page;
    }
    // Starts the flow that opens the sheet from the page; `done` once the flow ends.
    void startSheet(QWidget* context) {
        // Reset on each start, because some tests open the sheet twice and would otherwise see the
        // first flow's end.
        done = false;
        // The lambda captures nothing on purpose: it is a coroutine, and captures would die with
        // the temporary lambda at its first suspension, while parameters are copied into the
        // coroutine's frame. The `QPointer` turns null if the widget goes away in the meantime.
        detach([](Refund* self, QPointer<QWidget> from) -> QCoro::Task<> {
            co_await showSubscriptionRefund(from, refundShop);
            self->done = true;
        }(this, context), "test");
    }
    // Opens the sheet through that flow and waits for its quote's answer.
    void openSheet(QWidget* context) {
        startSheet(context);
        // Waits only for loading to be over, so it returns for a failed quote as well as a loaded
        // one; tests check the phase where it matters.
        ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->phase() != RefundSheet::Phase::loading; }));
        drainEvents();
    }
    RefundSheet* sheet() const { return shown<RefundSheet>(); }
    qsizetype quoteReads() { return standin().sentCount(QStringLiteral("GET"), refundQuotePath); }
    QList<QJsonObject> sent(const QString& method, const QString& path) { return standin().sent(method, path); }

    void scriptQuote(const QJsonObject& body) {
        standin().script("GET", refundQuotePath, QJsonArray{QJsonObject{{"status", 200}, {"body", body}}});
    }
    // `activate` is called directly, without a mouse event, so the test first makes sure that the
    // button exists and is enabled.
    void press(QWidget* widget) {
        ASSERT_TRUE(widget);
        auto* button = qobject_cast<PressScale*>(widget);
        ASSERT_TRUE(button && button->isEnabled());
        button->activate();
        impacts.clear();   // the press's own click: only what follows it is counted
        drainEvents();
    }
    ConfirmationSheet* confirmation() const { return shown<ConfirmationSheet>(); }
    // Runs the refund from the open sheet to the end of the flow, for tests that care about the
    // outcome and not the confirmation's words. The sheet must have been opened through
    // `startSheet` or `openSheet`, since that flow is what sets `done`.
    void confirmRefund() {
        press(sheet()->refundButton());
        // The confirmation is pressed only once its transition is over, not as soon as it exists.
        ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr && top() && !top()->isTransitioning(); }));
        press(confirmation()->confirmButton());
        ASSERT_TRUE(waitUntil([&] { return done; }));
        drainEvents();
    }

    QPointer<SubscriptionScreen> page_;
    QList<HapticImpact> impacts;
    bool done = false;
};

}  // namespace

// ---- What the quote shows

TEST(RefundTermGroup, TheRowNeedsRefundableUnusedTermsWorthSomething) {
    // The row needs both a refundable quote and legs that add up to more than zero. Two legs of 0
    // cents are treated like no legs at all.
    struct Case { const char* what; bool refundable; QList<qint64> legs; bool shown; };
    const Case cases[] = {
        {"two legs", true, {196, 412}, true},
        {"no legs", true, {}, false},
        {"legs worth nothing", true, {0, 0}, false},
        {"not refundable", false, {196}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefundQuote quote;
        quote.refundable = c.refundable;
        for (qint64 cents : c.legs) quote.unused << refundLeg(30, 30, cents, cents);
        EXPECT_EQ(TermGroup::offersUnused(quote), c.shown);
    }
    RefundQuote quote;
    quote.unused << refundLeg(30, 30, 999, 999) << refundLeg(0, 0, 0, 412);
    // All legs are added up, the upgrade's share included: 999 + 412 = 1411 cents.
    EXPECT_EQ(TermGroup::unusedStatus(quote), "$14.11 from terms not yet started can come back to your balance");
}

TEST(RefundSheetLines, TheRunningTermItsUsedAndUnusedDaysAndEachTermNotStarted) {
    RefundQuote quote;
    quote.endsOn = QDateTime(QDate(2026, 3, 7), QTime(12, 0));
    // 12.5 days left show as 12 unused, rounded down, and the used days are the rest, 30 − 12 =
    // 18, so the two always add up to what was bought. The used amount is 999 − 416 = 583 cents.
    quote.current = refundLeg(30, 12.5, 999, 416);
    RefundItem ahead = refundLeg(30, 30, 999, 999);
    ahead.startsOn = quote.endsOn;
    // Without a start date the detail falls back to the length, "1 day, paid in full", where the
    // month above shows its date.
    RefundItem withoutStart = refundLeg(1, 1, 33, 33);
    withoutStart.term = BillingTerm::day;
    // The last leg has no days, so it is worded as an upgrade. Keeping the phone gives back 999 +
    // 33 + 412 = 1444 cents; ending it adds the running month's 416, which makes 1860, or $18.60.
    quote.unused << ahead << withoutStart << refundLeg(0, 0, 0, 412);
    EXPECT_EQ(refundLineTexts(RefundSheet::linesOf(quote)),
              (QStringList{"This month | $9.99 paid for 30 days | $9.99",
                           "Used 18 days |  | −$5.83",
                           "Unused 12 days | Back only if the phone ends, through support | $4.16",
                           "1 month not yet started | From Mar 7, 2026, paid in full | $9.99",
                           "1 day not yet started | 1 day, paid in full | $0.33",
                           "Upgrade, for time not yet started | Its share of the days after Mar 7, 2026 | $4.12",
                           "Back on your balance | Keeping the phone. Ending it through support returns $18.60 | $14.44"}));
    const QList<RefundSheet::Line> lines = RefundSheet::linesOf(quote);
    // The running term's unused days are muted because that money doesn't come back with this
    // refund. Terms not started have the online tone because theirs does.
    EXPECT_EQ(lines[2].tone, RefundSheet::Line::Tone::muted);
    EXPECT_EQ(lines[3].tone, RefundSheet::Line::Tone::online);
    EXPECT_TRUE(lines.last().emphasised);
}

// Unused days are rounded down and the used days are what remains: 29.6 left gives 29 unused and
// 30 − 29 = 1 used, while 0.4 left gives 30 used and the words "less than a day". The used amount
// is the price less the refund, 999 − 300 = 699 cents, and never goes below zero.
TEST(RefundSheetLines, DaysUnderOneAreWordedForTheirSide) {
    struct Case {
        const char* what;
        int purchased;
        double remaining;
        qint64 refund;
        const char* used;
        const char* usedCents;
        const char* unused;
        const char* paidFor;
    };
    const Case cases[] = {
        {"less than a day used", 30, 29.6, 300, "Used 1 day", "−$6.99", "Unused 29 days", "$9.99 paid for 30 days"},
        {"less than a day left", 30, 0.4, 300, "Used 30 days", "−$6.99", "Unused less than a day", "$9.99 paid for 30 days"},
        {"a single day", 1, 0.5, 300, "Used 1 day", "−$6.99", "Unused less than a day", "$9.99 paid for 1 day"},
        // A quote giving back more than was paid shows nothing used, not a negative amount.
        {"a refund above the price", 30, 12, 1200, "Used 18 days", "−$0.00", "Unused 12 days", "$9.99 paid for 30 days"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefundQuote quote;
        quote.current = refundLeg(c.purchased, c.remaining, 999, c.refund);
        const QList<RefundSheet::Line> lines = RefundSheet::linesOf(quote);
        // Three lines for the running term plus the total, which is shown even with no terms
        // waiting to start.
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[0].detail, c.paidFor);
        EXPECT_EQ(lines[1].label, c.used);
        EXPECT_EQ(lines[1].amount, c.usedCents);
        EXPECT_EQ(lines[2].label, c.unused);
    }
}

// The three lines about the running term depend on `current`, so without it the list holds just
// one line per term and the total.
TEST(RefundSheetLines, WithoutARunningTermOnlyTheTermsNotStartedAndTheTotalShow) {
    RefundQuote quote;
    quote.unused << refundLeg(30, 30, 999, 999);
    const QList<RefundSheet::Line> lines = RefundSheet::linesOf(quote);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].detail, "30 days, paid in full");
    // Everything refundable is refunded here: the total needs no word on ending the phone.
    EXPECT_EQ(lines[1].label, "Back on your balance");
    EXPECT_EQ(lines[1].detail, "");
    EXPECT_EQ(lines[1].amount, "$9.99");
}

// Codes the app knows get its own wording, with the phone's name where it helps. Others,
// `nothing_to_refund` among them, fall through to the service's message.
TEST(RefundRefusal, EachRefusalIsWordedForTheUser) {
    struct Case { const char* code; const char* text; };
    const Case cases[] = {
        {"nothing_to_refund", "The service's own words."},
        {"refund_in_progress", "Another refund of this went through first. Open it again to see what is left"},
        {"subscription_ended", "This subscription has already ended"},
        {"device_busy", "Wait until Shop is online or off, then try again"},
        {"something_else", "The service's own words."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(refundRefusal(ApiException(c.code, "The service's own words.", false, 409), "Shop"), c.text);
    }
}

// ---- The page's row

TEST_F(Refund, TheUnusedTimeRowShowsOnlyWithTermsPaidAhead) {
    enter();
    SubscriptionScreen* page = openPage(refundWork);
    // The quote has to be in before the row's absence means anything; while it is still being read
    // the row would be missing anyway.
    ASSERT_TRUE(waitUntil([&] { return page->termGroup()->quote().has_value(); }));
    drainEvents();
    EXPECT_FALSE(page->termGroup()->unusedRow());
    EXPECT_FALSE(named(TermGroup::unusedLabel));
    shell->pane()->maybePop();
    drainEvents();

    // Bought before the page opens, because the page reads its quote on opening.
    payAhead();
    page = openPage(refundShop);
    ASSERT_TRUE(waitUntil([&] { return page->termGroup()->unusedRow() != nullptr; }));
    drainEvents();
    EXPECT_TRUE(page->termGroup()->unusedRow()->isVisible());
    EXPECT_EQ(TermGroup::unusedStatus(*page->termGroup()->quote()),
              "$1.96 from terms not yet started can come back to your balance");
}

// A change of what the rows show gives the group new rows, not a new group: the quote is not
// read again and its row stays.
TEST_F(Refund, AChangedTermKeepsTheGroupItsQuoteAndItsRow) {
    enter();
    payAhead();
    SubscriptionScreen* page = openPage(refundShop);
    ASSERT_TRUE(waitUntil([&] { return page->termGroup()->unusedRow() != nullptr; }));
    drainEvents();
    TermGroup* group = page->termGroup();
    // Counted once the page has its quote, so any read after this comes from the term change.
    const qsizetype reads = quoteReads();
    run(state.subscriptions().setTerm(refundShop, BillingTerm::month));
    drainEvents();
    // The same pointer shows that the group survived the change and was not built again.
    EXPECT_EQ(page->termGroup(), group);
    EXPECT_EQ(quoteReads(), reads);
    ASSERT_TRUE(group->unusedRow());
    EXPECT_TRUE(group->unusedRow()->isVisible());
    QWidget* term = named("Billing term");
    ASSERT_TRUE(term);
    EXPECT_TRUE(term->isVisible());
}

TEST_F(Refund, AQuoteThatFailsOnlyLeavesTheRowOut) {
    enter();
    payAhead();
    standin().script("GET", refundQuotePath, QJsonArray{refusal(503, "unavailable", "Try later.")});
    SubscriptionScreen* page = openPage(refundShop);
    // Waits for the read to end, not for a quote, since a failed read never brings one. The count
    // of one below shows that it isn't tried again by itself.
    ASSERT_TRUE(waitUntil([&] { return page->termGroup()->quoteReadEnded(); }));
    drainEvents();
    EXPECT_EQ(quoteReads(), 1);
    EXPECT_FALSE(page->termGroup()->quote().has_value());
    EXPECT_FALSE(page->termGroup()->unusedRow());
}

// ---- The sheet

TEST_F(Refund, TheSheetWaitsForItsQuoteAndASheetClosedFirstDropsTheAnswer) {
    enter();
    payAhead();
    SubscriptionScreen* page = openPage(refundShop);
    // The page's own read must be over before the held answer is scripted, or the page would take
    // it instead of the sheet.
    ASSERT_TRUE(waitUntil([&] { return page->termGroup()->quoteReadEnded(); }));
    const qsizetype reads = quoteReads();
    QJsonObject held = refusal(503, "unavailable", "Try later.");
    held.insert("hold_ms", 5000);
    standin().script("GET", refundQuotePath, QJsonArray{held});
    startSheet(page->termGroup());
    ASSERT_TRUE(waitUntil([&] { return quoteReads() == reads + 1; }));
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->phase(), RefundSheet::Phase::loading);
    EXPECT_FALSE(sheet()->refundButton());
    closeTop();
    // The flow has to end on closing, without waiting for the answer still held.
    ASSERT_TRUE(waitUntil([&] { return done; }));
    standin().advance(std::chrono::milliseconds(5000));
    // A logged request gets its "status" once it has been answered, so this waits until the late
    // refusal was really sent.
    ASSERT_TRUE(waitUntil([&] {
        const QList<QJsonObject> reads = sent("GET", refundQuotePath);
        return !reads.isEmpty() && reads.last().contains("status");
    }));
    // Opened again after that answer left the stand-in: a fresh quote, and no word of the old one.
    openSheet(page->termGroup());
    EXPECT_EQ(sheet()->phase(), RefundSheet::Phase::loaded);
    // One read for the closed sheet and one for the new one. The late refusal must not show up as
    // a toast either.
    EXPECT_EQ(quoteReads(), reads + 2);
    EXPECT_EQ(toastText(), "");
}

TEST_F(Refund, TheSheetBreaksDownTheRefundAndRefundsTheUnusedTerm) {
    enter();
    payAhead();
    SubscriptionScreen* page = openPage(refundShop);
    ASSERT_TRUE(waitUntil([&] { return page->termGroup()->unusedRow() != nullptr; }));
    const RozorOdive before = state.phones().device(refundShop);
    // Auto-renew has to be on at the start, or its being off after the refund would prove nothing.
    ASSERT_TRUE(before.autoRenew);
    openSheet(page->termGroup());
    ASSERT_EQ(sheet()->phase(), RefundSheet::Phase::loaded);
    const RefundQuote quote = *sheet()->quote();
    QStringList lines;
    for (const CostLine* line : sheet()->costLines()) lines << line->label() + " = " + line->value();
    // Three lines for the running week, one for the week not started and the total.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "This week = $1.96");
    EXPECT_EQ(lines[3], "1 week not yet started = $1.96");
    EXPECT_EQ(lines[4], "Back on your balance = $1.96");
    // The full refund includes the running week's remaining share, so the expected text is worked
    // out from the quote instead of being fixed here.
    EXPECT_EQ(sheet()->costLines()[4]->note(),
              "Keeping the phone. Ending it through support returns " + Fmt::price(quote.totalRefundCents() / 100.0));
    ASSERT_TRUE(sheet()->refundButton());
    EXPECT_EQ(sheet()->refundButton()->label(), "Refund unused · $1.96");
    EXPECT_EQ(sheet()->keepNote(), "Shop keeps running until " + Fmt::dateLong(quote.endsOn) + ". Auto-renew turns off.");
    ASSERT_TRUE(sheet()->supportButton());
    EXPECT_EQ(sheet()->supportNote(), QStringLiteral("Support ends Shop and puts %1 back on your balance. The phone is already "
                                                     "on the message.")
                                          .arg(Fmt::price(quote.totalRefundCents() / 100.0)));

    press(sheet()->refundButton());
    ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr && top() && !top()->isTransitioning(); }));
    QStringList texts;
    for (StyledText* text : confirmation()->findChildren<StyledText*>()) texts << text->text();
    EXPECT_TRUE(texts.contains("Refund the unused time?"));
    EXPECT_TRUE(texts.contains("$1.96 goes back on your balance now. Shop keeps running until " + Fmt::dateLong(quote.endsOn) +
                               ", and auto-renew turns off, so it ends then unless you turn it back on."));
    EXPECT_TRUE(sent("POST", refundQuotePath).isEmpty());   // nothing is sent before the yes
    press(confirmation()->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return done; }));
    drainEvents();

    const auto refunds = sent("POST", refundQuotePath);
    // One confirmation must send exactly one refund, limited to the unused terms and carrying a
    // key, so that the service can recognise a repeat of the same request.
    ASSERT_EQ(refunds.size(), 1);
    EXPECT_EQ(refunds.first()["body"].toObject(), (QJsonObject{{"scope", "unused"}}));
    EXPECT_FALSE(refunds.first()["headers"]["idempotency-key"].toString().isEmpty());
    // `press` cleared the confirm button's own feedback, so this one comes from the refund having
    // succeeded.
    EXPECT_EQ(impacts.count(HapticImpact::medium), 1);
    EXPECT_EQ(toastText(), "$1.96 back on your balance. Auto-renew is off");
    auto* told = qobject_cast<ToastCard*>(Toast::current());
    ASSERT_TRUE(told);
    EXPECT_EQ(told->accent().resolve(), AppColors::online());
    EXPECT_EQ(&told->icon(), &AppIcons::check);
    EXPECT_FALSE(state.phones().device(refundShop).autoRenew);
    // Giving back the week not started leaves the running one alone: the phone stays paid until
    // the date in the quote.
    EXPECT_EQ(state.phones().device(refundShop).paidUntil, quote.endsOn);
    // The new balance arrives on its own, later than the end of the flow, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return state.wallet().walletCents() == 500; }));

    // "Turn on" puts auto-renew back; the group does not read its quote again.
    const qsizetype reads = quoteReads();
    auto* card = qobject_cast<ToastCard*>(Toast::current());
    ASSERT_TRUE(card && card->action());
    EXPECT_EQ(card->action()->faceText(), "Turn on");
    card->action()->activate();
    const QString subscription = QStringLiteral("/v1/devices/ph-1002/subscription");
    // Waits for an answered PATCH, not just a sent one, so that the state is checked after the
    // service has accepted the change.
    ASSERT_TRUE(waitUntil([&] { return !sent("PATCH", subscription).isEmpty() && sent("PATCH", subscription).last().contains("status"); }));
    const auto switched = sent("PATCH", subscription);
    EXPECT_TRUE(state.phones().device(refundShop).autoRenew);
    EXPECT_EQ(switched.last()["body"].toObject()["auto_renew"], true);
    drainEvents();
    // Turning auto-renew back on changes the phone, but must not make the page's group ask for a
    // new quote.
    EXPECT_EQ(quoteReads(), reads);
}

TEST_F(Refund, EveryOpeningReadsAFreshQuote) {
    enter();
    payAhead();
    SubscriptionScreen* page = openPage(refundShop);
    ASSERT_TRUE(waitUntil([&] { return page->termGroup()->unusedRow() != nullptr; }));
    const qsizetype afterPage = quoteReads();
    openSheet(page->termGroup());
    closeTop();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // A different answer for the second opening shows that the sheet uses what it has just read
    // and not the first quote. The count below grows by two, one for each opening.
    scriptQuote({{"refundable", false}});
    openSheet(page->termGroup());
    EXPECT_EQ(quoteReads(), afterPage + 2);
    // Not refundable and no reason given: said so, and nothing to press.
    EXPECT_EQ(sheet()->facts(), QStringList{"Nothing paid is left to give back."});
    EXPECT_FALSE(sheet()->refundButton());
    EXPECT_FALSE(sheet()->supportButton());
    EXPECT_TRUE(named("Nothing paid is left to give back."));
}

TEST_F(Refund, WithoutTermsPaidAheadOnlySupportIsOfferedAndDaysFromTheLastOwnerStay) {
    enter();
    // Only the running week has money left, and that comes back only by ending the phone: no
    // refund button, and the support note names its 112 cents.
    scriptQuote({{"current", QJsonObject{{"term", "week"}, {"paid_cents", 196}, {"purchased_days", 7}, {"remaining_days", 4},
                                         {"refund_cents", 112}}},
                 {"unused", QJsonArray()},
                 {"unused_days_not_refundable", 3}});
    // The shell serves as context, so the sheet works without the subscription page and no page
    // adds a quote read of its own.
    openSheet(shell);
    EXPECT_FALSE(sheet()->refundButton());
    ASSERT_TRUE(sheet()->supportButton());
    EXPECT_EQ(sheet()->facts(),
              QStringList{"3 days were bought before this phone came to you, so they stay with it and are not refunded."});
    EXPECT_EQ(sheet()->supportNote(), "Support ends Shop and puts $1.12 back on your balance. The phone is already on the message.");
}

TEST_F(Refund, WithNothingBeyondTheTermsNotStartedSupportPutsWhatIsLeftBack) {
    enter();
    // The body doesn't say whether it is refundable, and the button still appears: a missing value
    // counts as yes.
    scriptQuote({{"unused", QJsonArray{QJsonObject{{"term", "week"}, {"paid_cents", 196}, {"purchased_days", 7},
                                                    {"remaining_days", 7}, {"refund_cents", 196}}}}});
    openSheet(shell);
    ASSERT_TRUE(sheet()->refundButton());
    EXPECT_EQ(sheet()->costLines().last()->note(), "");
    EXPECT_EQ(sheet()->keepNote(), "Shop keeps running until " + Fmt::dateLong(sheet()->quote()->endsOn) + ".");
    // With no running term in the quote, ending the phone returns nothing beyond the terms not
    // started, so the note says "what is left" instead of repeating an amount.
    EXPECT_EQ(sheet()->supportNote(),
              "Support ends Shop and puts what is left back on your balance. The phone is already on the message.");
}

TEST_F(Refund, TheButtonsStayInSightInASmallWindow) {
    enter();
    resize(1280, 800);
    // A running week, a week bought ahead, an upgrade's share and days from an earlier owner:
    // more than the window holds.
    const QJsonObject week{{"term", "week"}, {"paid_cents", 196}, {"purchased_days", 7}, {"remaining_days", 7},
                           {"refund_cents", 196}};
    // The same week with its days set to zero reads as an upgrade's share, which adds one more
    // line to the breakdown. Its 196 cents stay.
    QJsonObject share = week;
    share["purchased_days"] = 0;
    share["remaining_days"] = 0;
    scriptQuote({{"current", QJsonObject{{"term", "week"}, {"paid_cents", 196}, {"purchased_days", 7},
                                         {"remaining_days", 4.2}, {"refund_cents", 117}}},
                 {"unused", QJsonArray{week, share}},
                 {"unused_days_not_refundable", 3}});
    openSheet(shell);
    // Widget positions still change during the transition, so nothing is measured before it ends.
    ASSERT_TRUE(waitUntil([&] { return top() && !top()->isTransitioning(); }));
    drainEvents();
    const auto inSight = [&](QWidget* button) {
        // Wholly unclipped by the scrolling column and inside the window.
        const QRect inWindow(button->mapTo(window.get(), QPoint(0, 0)), button->size());
        return button->isVisible() && button->visibleRegion() == QRegion(button->rect()) && window->rect().contains(inWindow);
    };
    auto* column = sheet()->findChild<QScrollArea*>();
    ASSERT_TRUE(column);
    // Makes sure that the content really is too tall; if all of it fitted, the buttons would be in
    // sight whatever the layout did.
    EXPECT_TRUE(column->verticalScrollBar()->isVisible()) << "the breakdown itself scrolls";
    ASSERT_TRUE(sheet()->refundButton());
    ASSERT_TRUE(sheet()->supportButton());
    EXPECT_TRUE(inSight(sheet()->refundButton()));
    EXPECT_TRUE(inSight(sheet()->supportButton()));
    press(sheet()->supportButton());
    ASSERT_TRUE(waitUntil([&] { return shown<NewTicketSheet>() != nullptr; }));
    closeTop();
    // Closing the ticket sheet ends the refund flow as well, since the flow waits for the
    // conversation it opened.
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

// A quote that fails leaves the sheet open with the service's message as its only fact, and with
// no lines or support button, as there are no amounts to act on.
TEST_F(Refund, AQuoteThatFailsToLoadShowsItsMessage) {
    enter();
    standin().script("GET", refundQuotePath, QJsonArray{refusal(503, "unavailable", "The refund service is resting.")});
    openSheet(shell);
    EXPECT_EQ(sheet()->phase(), RefundSheet::Phase::failed);
    EXPECT_EQ(sheet()->facts(), QStringList{"The refund service is resting."});
    EXPECT_TRUE(sheet()->costLines().isEmpty());
    EXPECT_FALSE(sheet()->supportButton());
}

TEST_F(Refund, AskingSupportOpensTheConversationAboutThePhone) {
    enter();
    payAhead();
    openSheet(shell);
    press(sheet()->supportButton());
    ASSERT_TRUE(waitUntil([&] { return shown<NewTicketSheet>() != nullptr; }));
    EXPECT_EQ(shown<NewTicketSheet>()->subject(), "Refund everything on Shop");
    EXPECT_EQ(shown<NewTicketSheet>()->category(), SupportCategory::billing);
    EXPECT_EQ(shown<NewTicketSheet>()->deviceId(), refundShop);
    // The text ends in two line breaks, so whatever the user adds at the end starts apart from the
    // prepared sentence.
    EXPECT_EQ(shown<NewTicketSheet>()->messageText(),
              "I would like to end Shop and have the whole subscription refunded to my balance.\n\n");
    // Asking support only opens a conversation; no refund is sent by the app itself on this path.
    EXPECT_TRUE(sent("POST", refundQuotePath).isEmpty());
    closeTop();
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

TEST_F(Refund, WithAutoRenewAlreadyOffTheToastOnlyTellsWhatCameBack) {
    enter();
    payAhead();
    // Switched off after the extra week is bought, so the refund finds nothing to turn off. The
    // toast then leaves auto-renew out and has no "Turn on" action.
    run(state.subscriptions().setAutoRenew(refundShop, false));
    openSheet(shell);
    confirmRefund();
    EXPECT_EQ(toastText(), "$1.96 back on your balance");
    auto* card = qobject_cast<ToastCard*>(Toast::current());
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->action());
    EXPECT_EQ(card->accent().resolve(), AppColors::online());
    EXPECT_EQ(&card->icon(), &AppIcons::check);
    EXPECT_FALSE(state.phones().device(refundShop).autoRenew);
}

TEST_F(Refund, ARefusedRefundIsToastedInTheUsersWords) {
    enter();
    payAhead();
    // Only the POST is scripted, so the quote loads normally and the refusal comes after the user
    // has confirmed.
    standin().script("POST", refundQuotePath,
                     QJsonArray{refusal(409, "refund_in_progress", "Another refund is running.")});
    openSheet(shell);
    confirmRefund();
    // The words come from the app's text for this code, not from the message in the refusal.
    EXPECT_EQ(toastText(), "Another refund of this went through first. Open it again to see what is left");
    auto* card = qobject_cast<ToastCard*>(Toast::current());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->accent().resolve(), AppColors::error());
    EXPECT_EQ(&card->icon(), &AppIcons::exclaim);
    // No success feedback on a refusal, and the phone's auto-renew is left as it was.
    EXPECT_EQ(impacts.count(HapticImpact::medium), 0);
    EXPECT_TRUE(state.phones().device(refundShop).autoRenew);
}

TEST_F(Refund, TheSheetFollowsThePhoneAndEmptiesWhenItLeaves) {
    enter();
    payAhead();
    openSheet(shell);
    ASSERT_FALSE(sheet()->phoneGone());
    EXPECT_TRUE(named("Ask support to end it"));
    // Edits the state's own entry in place, which tells nobody, so `notifyListeners` has to follow
    // before the open sheet can pick up the new name.
    state.phones().findDevice(refundShop)->name = QStringLiteral("Till");
    state.notifyListeners();
    drainEvents();
    EXPECT_TRUE(sheet()->keepNote().startsWith("Till keeps running until "));
    EXPECT_TRUE(sheet()->supportNote().startsWith("Support ends Till and puts "));
    state.phones().forget(refundShop);
    state.notifyListeners();
    drainEvents();
    // The sheet stays open when its phone leaves the state and only its content goes, so the
    // pointer is checked again before it is used.
    ASSERT_TRUE(sheet());
    EXPECT_TRUE(sheet()->phoneGone());
    EXPECT_FALSE(named("Ask support to end it"));
}
