/*
 * Checks what a renewal row and its countdown ring display, and which action a click sets off, for
 * phones at different points of their paid or kept time. Two helpers build phones whose end times
 * are offsets from the test clock. The fixture's show() places a row in a window with callbacks
 * that write into fixture members, click() sends a real mouse click, and the assertions then read
 * texts, colours and those members. Readings, text sizes, tones and date lines are also checked
 * through static functions, which need no widget on screen.
 */
#include "billing/renewal_row.h"

#include "theme/app_colors.h"
#include "theme/reduced_motion.h"
#include "util/fmt.h"
#include "widgets/app_icon_button.h"

#include "support/accessible.h"
#include "support/test_clock.h"

#include <QAccessible>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Fractions such as 1/3 or 59/60/72 have no exact binary form, so they are compared within this
// margin instead of for equality.
constexpr qreal ringFractionTolerance = 1e-9;

// daysLeft and untilPaidEnd are stored independently, so the caller must keep them consistent: 2
// days goes with 50 hours, for example. A negative duration puts the end of paid time in the past.
RozorOdive renewalRowPhone(int daysLeft, std::chrono::minutes untilPaidEnd, const QDateTime& now) {
    RozorOdive phone;
    phone.id = QStringLiteral("ph-1");
    phone.name = QStringLiteral("Work phone");
    phone.status = DeviceStatus::online;
    phone.daysLeft = daysLeft;
    phone.paidUntil = now.addSecs(std::chrono::duration_cast<std::chrono::seconds>(untilPaidEnd).count());
    // 999 cents is the amount behind the "$9.99" in the date line and behind the shortfalls below,
    // such as 999 - 849 = 150.
    phone.priceCents = 999;
    return phone;
}

// Starts from a phone whose paid time ended an hour ago. With nullopt, retainedUntil keeps its
// default, meaning nothing is kept; a negative value means the keeping period has already passed.
RozorOdive renewalExpiredPhone(std::optional<std::chrono::minutes> kept, const QDateTime& now) {
    RozorOdive phone = renewalRowPhone(0, std::chrono::minutes(-60), now);
    phone.status = DeviceStatus::expired;
    if (kept) phone.retainedUntil = now.addSecs(std::chrono::duration_cast<std::chrono::seconds>(*kept).count());
    return phone;
}

struct RingReadingCase {
    const char* what;
    RozorOdive phone;
    qreal fraction;
    const char* value;
    const char* unit;
};

// Rows become children of the window, so any that a test doesn't delete go away with the fixture.
class RenewalRowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With reduced motion forced on, the ring can be checked straight after a change without
        // waiting for an animation.
        ReducedMotion::overrideForTests(true);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        window.resize(640, 120);
    }
    // The override is static and outlives the fixture, so it is cleared here to keep it from
    // reaching later tests.
    void TearDown() override { ReducedMotion::overrideForTests(std::nullopt); }

    // Builds a row, shows it and handles pending events, so it has its real geometry before a
    // click is aimed at it. Without withTopUp the topUp action stays empty, which is how a setup
    // with no wallet is represented. A test that shows several rows deletes the previous one
    // first, because lookups by name search the whole window.
    RenewalRow* show(const RozorOdive& phone, RenewalNeed need, qint64 shortfall, std::optional<qint64> balance,
                     bool withTopUp = true) {
        RenewalRow::Actions actions;
        actions.open = [this] { ++opened; };
        if (withTopUp) actions.topUp = [this](qint64 cents) { toppedUp << cents; };
        actions.dismiss = [this](QWidget* context) { dismissedAt = context; };
        auto* row = new RenewalRow(phone, need, shortfall, balance, actions, &window);
        window.layout()->addWidget(row);
        window.show();
        QCoreApplication::processEvents();
        return row;
    }
    // ASSERT_TRUE needs a function returning void, and on a null widget it leaves just this
    // helper; the calling test carries on.
    static void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QCoreApplication::processEvents();
    }

    TestClock clock;
    QWidget window;
    int opened = 0;
    QList<qint64> toppedUp;
    QWidget* dismissedAt = nullptr;
};

}  // namespace

TEST_F(RenewalRowTest, TheRingReadsDaysThenHoursThenMinutesAndKeptDataOnceExpired) {
    const QDateTime now = clock.now();
    using std::chrono::hours;
    using std::chrono::minutes;
    // While days remain, the fraction is whole days out of 3, capped at 1: one day gives 1/3 even
    // with 30 hours left. On the last day it is the exact time out of 72 hours, so 40 minutes
    // gives (40/60)/72. Once paid time has run out the ring is empty, yet the text stays at "1m".
    // An expired phone is measured against 7 days, again capped: 36 hours is 1.5/7 and reads "2d".
    // Under an hour of keeping already counts as stopped.
    const RingReadingCase cases[] = {
        {"3 days", renewalRowPhone(3, hours(3 * 24 + 2), now), 1.0, "3", "days"},
        {"5 days", renewalRowPhone(5, hours(5 * 24 + 2), now), 1.0, "5", "days"},
        {"1 day", renewalRowPhone(1, hours(30), now), 1.0 / 3, "1", "day"},
        {"last day, 5 h 59 min", renewalRowPhone(0, hours(5) + minutes(59), now), (5 + 59.0 / 60) / 72, "5h", "left"},
        {"last day, 40 min", renewalRowPhone(0, minutes(40), now), (40.0 / 60) / 72, "40m", "left"},
        {"paid time over", renewalRowPhone(0, minutes(-30), now), 0, "1m", "left"},
        {"expired, 36 h kept", renewalExpiredPhone(hours(36), now), 1.5 / 7, "2d", "left"},
        {"expired, 10 days kept", renewalExpiredPhone(hours(240), now), 1.0, "10d", "left"},
        {"expired, keeping over", renewalExpiredPhone(minutes(-5), now), 0, "!", "stopped"},
        {"expired, less than an hour kept", renewalExpiredPhone(minutes(50), now), 0, "!", "stopped"},
        {"expired, nothing kept", renewalExpiredPhone(std::nullopt, now), 0, "!", "stopped"},
    };
    for (const RingReadingCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CountdownRing::Reading reading = CountdownRing::reading(c.phone, now);
        EXPECT_NEAR(reading.fraction, c.fraction, ringFractionTolerance);
        EXPECT_EQ(reading.value, c.value);
        EXPECT_EQ(reading.unit, c.unit);
    }
}

TEST_F(RenewalRowTest, ShortValuesAreDrawnLargerThanLongOnes) {
    // The split follows text length: one or two characters get the big size, three get the small
    // one.
    for (const char* value : {"3", "5h", "2d", "!"}) EXPECT_EQ(CountdownRing::valuePx(value), CountdownRing::bigValuePx) << value;
    for (const char* value : {"40m", "12h", "365"}) EXPECT_EQ(CountdownRing::valuePx(value), CountdownRing::smallValuePx) << value;
}

TEST_F(RenewalRowTest, TheRingSpeaksItsReadingAndFollowsANewOne) {
    auto* ring = new CountdownRing(renewalRowPhone(3, std::chrono::hours(75), clock.now()), &AppColors::accent,
                                   CountdownRing::defaultSize, &window);
    EXPECT_EQ(ring->accessibleName(), "3 days");
    // The tone is handed over as a function, not a colour, so the checks resolve it before
    // comparing.
    ring->setPhone(renewalRowPhone(0, std::chrono::minutes(40), clock.now()), &AppColors::warning);
    EXPECT_EQ(ring->shownReading().value, "40m");
    EXPECT_EQ(ring->accessibleName(), "40m left");
    EXPECT_EQ(ring->tone().resolve(), AppColors::warning());
}

TEST_F(RenewalRowTest, ToneAndDatesFollowTheNeedAndTheSubscription) {
    EXPECT_EQ(RenewalRow::toneOf(RenewalNeed::stopped).resolve(), AppColors::error());
    EXPECT_EQ(RenewalRow::toneOf(RenewalNeed::act).resolve(), AppColors::warning());
    EXPECT_EQ(RenewalRow::toneOf(RenewalNeed::topUp).resolve(), AppColors::warning());
    EXPECT_EQ(RenewalRow::toneOf(RenewalNeed::none).resolve(), AppColors::accent());

    const QDateTime now = clock.now();
    // Built with the same formatters as the row, so the expectations don't depend on a particular
    // date format.
    const QString inSixDays = Fmt::unbroken(Fmt::date(now.addDays(6)));
    RozorOdive phone = renewalRowPhone(6, std::chrono::hours(6 * 24), now);
    EXPECT_EQ(RenewalRow::datesOf(phone), "Renews " + inSixDays + " · $9.99");
    // The helper never sets autoRenew, so the "Renews" check above relies on it being on by
    // default.
    phone.autoRenew = false;
    EXPECT_EQ(RenewalRow::datesOf(phone), "Ends " + inSixDays + " · $9.99");
    // An expired phone's line carries no price, and its date comes from retainedUntil, not
    // paidUntil.
    EXPECT_EQ(RenewalRow::datesOf(renewalExpiredPhone(std::chrono::hours(24 * 6), now)), "Data kept until " + inSixDays);
    EXPECT_EQ(RenewalRow::datesOf(renewalExpiredPhone(std::nullopt, now)), "Its data has been removed");
}

TEST_F(RenewalRowTest, AutoRenewOffShowsRenewEvenWhenTheBalanceCoversIt) {
    RozorOdive phone = renewalRowPhone(2, std::chrono::hours(50), clock.now());
    phone.autoRenew = false;
    // A balance of 5000 against a price of 999 leaves no shortfall, yet the auto-renew message
    // takes precedence over "Balance covers it".
    RenewalRow* row = show(phone, RenewalNeed::act, 0, 5000);
    EXPECT_EQ(row->statusText(), "Auto-renew off");
    ASSERT_TRUE(row->pill());
    EXPECT_EQ(row->pill()->label(), "Renew");
    click(test::findNamed(window, "Renew"));
    EXPECT_EQ(opened, 1);
}

TEST_F(RenewalRowTest, TheStatusLineSaysWhetherTheBalanceCoversTheRenewal) {
    const RozorOdive phone = renewalRowPhone(2, std::chrono::hours(50), clock.now());
    struct Case { const char* what; RenewalNeed need; qint64 shortfall; std::optional<qint64> balance; const char* status; };
    // The phone is the same in all cases, so the status differs through need, shortfall and
    // balance alone. An unknown balance suppresses the shortfall text even at 150, and a stopped
    // need leaves the line empty despite 999 missing.
    const Case cases[] = {
        {"covered", RenewalNeed::none, 0, 2500, "Balance covers it"},
        {"short", RenewalNeed::topUp, 150, 849, "$1.50 short"},
        {"balance not known", RenewalNeed::topUp, 150, std::nullopt, ""},
        {"expired", RenewalNeed::stopped, 999, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenewalRow* row = show(phone, c.need, c.shortfall, c.balance);
        EXPECT_EQ(row->statusText(), c.status);
        // Removed before the next case so that the window holds one row at a time.
        delete row;
    }
}

TEST_F(RenewalRowTest, ATopUpPillAddsTheShortfallAndNoneShowsWithoutATopUp) {
    const RozorOdive phone = renewalRowPhone(2, std::chrono::hours(50), clock.now());
    RenewalRow* row = show(phone, RenewalNeed::topUp, 150, 849);
    ASSERT_TRUE(row->pill());
    EXPECT_EQ(row->pill()->label(), "Top up");
    click(test::findNamed(window, "Top up"));
    // The amount passed on is the shortfall, 150 cents, not the full price.
    EXPECT_EQ(toppedUp, QList<qint64>{150});
    // A click on the pill must not also count as a click on the row, which would open the phone.
    EXPECT_EQ(opened, 0);
    delete row;

    // No wallet: no balance, so no status beyond auto-renew, and never a top-up.
    row = show(phone, RenewalNeed::topUp, 0, std::nullopt, false);
    // The need is topUp, but with no action to run the row leaves the pill out and doesn't fall
    // back to "Renew".
    EXPECT_FALSE(row->pill());
    EXPECT_EQ(row->statusText(), "");
    delete row;
    row = show(phone, RenewalNeed::none, 0, std::nullopt, false);
    EXPECT_FALSE(row->pill());
    EXPECT_EQ(row->statusText(), "");
}

TEST_F(RenewalRowTest, WithoutAWalletOnlyAutoRenewOffIsSaidAndRenewIsOffered) {
    // As the panel builds rows with no wallet: no balance, no top-up, and a phone that needs
    // anything needs renewing.
    struct Case { const char* what; bool autoRenew; const char* status; };
    const Case cases[] = {
        {"auto-renew off", false, "Auto-renew off"},
        {"auto-renew on", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RozorOdive phone = renewalRowPhone(2, std::chrono::hours(50), clock.now());
        phone.autoRenew = c.autoRenew;
        // The act need brings up "Renew" in both cases; autoRenew changes nothing but the status
        // text.
        RenewalRow* row = show(phone, RenewalNeed::act, 0, std::nullopt, false);
        EXPECT_EQ(row->statusText(), c.status);
        ASSERT_TRUE(row->pill());
        EXPECT_EQ(row->pill()->label(), "Renew");
        EXPECT_FALSE(test::findNamed(window, "Top up"));
        delete row;
    }
}

TEST_F(RenewalRowTest, ARebuiltRowFollowsThePhoneAndItsRingMovesOnFromWhereItWas) {
    RenewalRow* row = show(renewalRowPhone(3, std::chrono::hours(75), clock.now()), RenewalNeed::none, 0, 5000);
    CountdownRing* ring = row->ring();
    // Asserted because the later check that the ring starts from full means nothing unless it was
    // full here.
    ASSERT_NEAR(ring->shownFraction(), 1, ringFractionTolerance);
    EXPECT_FALSE(row->pill());

    // Motion on: the new reading is approached from the full ring, not from empty.
    ReducedMotion::overrideForTests(false);
    RozorOdive phone = renewalRowPhone(1, std::chrono::hours(30), clock.now());
    phone.name = QStringLiteral("Old work phone");
    // A balance of 650 against 999 leaves 349 missing, shown below as "$3.49 short".
    row->setPhone(phone, RenewalNeed::topUp, 349, 650);
    // The row keeps its ring widget across setPhone, which is what lets the ring continue from the
    // fraction it was showing.
    EXPECT_EQ(row->ring(), ring);
    EXPECT_EQ(ring->shownReading().value, "1");
    // The reading has already switched to one day, whose fraction is 1/3, while the drawn fraction
    // is still 1. This has to be read before events are processed, since an animation step could
    // move it.
    EXPECT_NEAR(ring->shownFraction(), 1, ringFractionTolerance);
    EXPECT_EQ(ring->tone().resolve(), AppColors::warning());
    EXPECT_EQ(row->nameText(), "Old work phone");
    EXPECT_EQ(row->statusText(), "$3.49 short");
    ReducedMotion::overrideForTests(true);
    QCoreApplication::processEvents();

    ASSERT_TRUE(row->pill());
    EXPECT_EQ(row->pill()->label(), "Top up");
    click(test::findNamed(window, "Top up"));
    EXPECT_EQ(toppedUp, QList<qint64>{349});
    EXPECT_TRUE(test::findNamed(window, "Hide Old work phone"));
    // Just the start is compared: the name and the reading, both of which must come from the new
    // phone.
    EXPECT_TRUE(row->accessibleName().startsWith("Old work phone, 1 day, "));

    // Covered again: the pill and the warning go.
    row->setPhone(phone, RenewalNeed::none, 0, 5000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(row->pill());
    EXPECT_FALSE(test::findNamed(window, "Top up"));
    EXPECT_EQ(row->statusText(), "Balance covers it");
}

TEST_F(RenewalRowTest, AnExpiredPhoneOffersRenewAndTheRowOpensIt) {
    // 36 hours kept reads as "2d", and the stopped need gives the error tone and the "Renew" pill.
    RenewalRow* row = show(renewalExpiredPhone(std::chrono::hours(36), clock.now()), RenewalNeed::stopped, 999, 0);
    EXPECT_EQ(row->ring()->shownReading().value, "2d");
    EXPECT_EQ(row->ring()->tone().resolve(), AppColors::error());
    ASSERT_TRUE(row->pill());
    EXPECT_EQ(row->pill()->label(), "Renew");
    const QString kept = "Data kept until " + Fmt::unbroken(Fmt::date(clock.now().addSecs(36 * 3600)));
    EXPECT_EQ(row->datesText(), kept);
    // The ring has no action of its own in this setup, so a click on it has to reach the row's
    // open callback.
    click(row->ring());
    EXPECT_EQ(opened, 1);
    // The spoken name joins phone name, ring reading and date line, in that order.
    EXPECT_EQ(row->accessibleName(), "Work phone, 2d left, " + kept);
}

TEST_F(RenewalRowTest, TheDismissButtonNamesThePhoneAndHandsItselfToTheMenu) {
    RenewalRow* row = show(renewalRowPhone(2, std::chrono::hours(50), clock.now()), RenewalNeed::none, 0, 5000);
    QWidget* hide = test::findNamed(window, "Hide Work phone");
    ASSERT_TRUE(hide);
    click(hide);
    // The callback receives the button itself, giving the receiver a widget to place a menu
    // against.
    EXPECT_EQ(dismissedAt, row->dismissButton());
    // Dismissing must not open the phone, although the button sits inside a clickable row.
    EXPECT_EQ(opened, 0);
}
