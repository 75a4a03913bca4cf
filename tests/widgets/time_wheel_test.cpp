/*
 * Drives the time sheet with key, mouse and wheel events and checks the time it hands back. The
 * fixture opens the sheet in a test window and watches its outcome; a test turns the wheel, then
 * presses Set or dismisses, and reads the outcome only once it has settled. Set returns the
 * initial time to the minute until the wheel's slot changes; from then on the slot's own half hour
 * counts. Two plain tests check the slot arithmetic and the clock text without a window.
 */
#include "widgets/time_wheel_sheet.h"

#include "modal_fixtures.h"
#include "support/accessible.h"
#include "util/clock_format.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The 12- or 24-hour form pinned for one test.
class ClockFormatGuard {
public:
    explicit ClockFormatGuard(bool twelveHour) { ClockFormat::setTwelveHour(twelveHour); }
    // The form is shared by the whole process; an empty value lifts the pin, which would otherwise
    // carry over into later tests.
    ~ClockFormatGuard() { ClockFormat::setTwelveHour(std::nullopt); }
};

class TimeWheelTest : public ::testing::Test {
protected:
    // Comes back once the wheel has focus, or after the wait has failed. The order in the
    // condition matters: wheel() goes through sheet(), which is null until the sheet is found.
    std::shared_ptr<Outcome<std::optional<QTime>>> open(QTime initial) {
        auto outcome = watch(showTimeWheelSheet(&w.window, initial, QStringLiteral("Restart at")));
        EXPECT_TRUE(test::waitUntil([&] { return sheet() && wheel()->hasFocus(); }));
        return outcome;
    }
    TimeWheelSheet* sheet() const { return w.window.findChild<TimeWheelSheet*>(); }
    TimeWheel* wheel() const { return sheet()->wheel(); }
    void pressSet() {
        QWidget* set = test::findNamed(w.window, QStringLiteral("Set"));
        // ASSERT leaves only this helper, not the calling test, and needs a void return; open()
        // returns a value and so uses EXPECT.
        ASSERT_TRUE(set);
        QTest::mouseClick(set, Qt::LeftButton, {}, set->rect().center());
    }

    // Declared before the window, so motion is reduced before the window is built and until after
    // it is destroyed.
    ReducedMotionGuard still{true};
    ModalWindow w;
};

TEST(TimeWheelSlots, AreTheHalfHoursOfTheDay) {
    // Minutes round down to the half hour: 7:15 is slot 7 * 2 + 0 = 14, which reads back as 7:00.
    struct Case { QTime time; int slot; QTime back; };
    const Case cases[] = {
        {QTime(0, 0), 0, QTime(0, 0)},    {QTime(0, 29), 0, QTime(0, 0)},  {QTime(0, 30), 1, QTime(0, 30)},
        {QTime(7, 15), 14, QTime(7, 0)},  {QTime(12, 30), 25, QTime(12, 30)}, {QTime(23, 45), 47, QTime(23, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time.toString().toStdString());
        EXPECT_EQ(TimeWheel::slotOf(c.time), c.slot);
        EXPECT_EQ(TimeWheel::timeOf(c.slot), c.back);
    }
    // Slots out of range clamp to the first and the last instead of wrapping round the day.
    EXPECT_EQ(TimeWheel::timeOf(-3), QTime(0, 0));
    EXPECT_EQ(TimeWheel::timeOf(90), QTime(23, 30));
}

TEST(ClockFormatText, FollowsThePlatformsForm) {
    struct Case { bool twelve; int hour; int minute; const char* text; };
    const Case cases[] = {
        {true, 0, 0, "12:00 AM"}, {true, 7, 5, "7:05 AM"}, {true, 12, 30, "12:30 PM"}, {true, 23, 30, "11:30 PM"},
        {false, 0, 0, "00:00"},   {false, 7, 5, "07:05"},  {false, 23, 30, "23:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ClockFormatGuard form(c.twelve);
        EXPECT_EQ(ClockFormat::text(c.hour, c.minute), c.text);
    }
    EXPECT_TRUE(ClockFormat::hasAmPm(QStringLiteral("h:mm AP")));
    EXPECT_TRUE(ClockFormat::hasAmPm(QStringLiteral("h:mm a")));
    EXPECT_FALSE(ClockFormat::hasAmPm(QStringLiteral("HH:mm")));
    EXPECT_FALSE(ClockFormat::hasAmPm(QStringLiteral("HH'h'mm 'Uhr'")));   // quoted letters are text
}

TEST_F(TimeWheelTest, SetWithoutTurningGivesTheInitialTimeMinutesKept) {
    auto outcome = open(QTime(7, 15));
    EXPECT_EQ(wheel()->slot(), 14);
    pressSet();
    ASSERT_TRUE(settled(outcome));
    // Slot 14 alone would give 7:00; an untouched wheel keeps the 15 minutes.
    EXPECT_EQ(outcome->value, QTime(7, 15));
}

TEST_F(TimeWheelTest, TurningOnAndBackGivesTheSlotsTime) {
    auto outcome = open(QTime(7, 15));
    w.key(Qt::Key_Down);
    EXPECT_EQ(wheel()->slot(), 15);
    EXPECT_EQ(sheet()->picked(), QTime(7, 30));
    w.key(Qt::Key_Up);
    pressSet();
    ASSERT_TRUE(settled(outcome));
    // Back on slot 14, but the wheel has been turned, so the 15 minutes are gone.
    EXPECT_EQ(outcome->value, QTime(7, 0));
}

TEST_F(TimeWheelTest, TheLastSlotHoldsAtTheEndOfTheWheel) {
    auto outcome = open(QTime(23, 45));
    EXPECT_EQ(wheel()->slot(), TimeWheel::slotCount - 1);
    w.key(Qt::Key_Down);   // nothing past the end
    EXPECT_EQ(wheel()->slot(), TimeWheel::slotCount - 1);
    // A key that cannot move the slot does not count as a turn, so 23:45 is not cut to 23:30.
    EXPECT_EQ(sheet()->picked(), QTime(23, 45));
    wheel()->settleOn(0);
    EXPECT_EQ(sheet()->picked(), QTime(0, 0));
    pressSet();
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(outcome->value, QTime(0, 0));
}

TEST_F(TimeWheelTest, DismissingGivesNoTime) {
    auto outcome = open(QTime(7, 15));
    // Turned first, so that the dismissal has a changed time to throw away.
    w.key(Qt::Key_Down);
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(settled(outcome));
    EXPECT_FALSE(outcome->value.has_value());
}

TEST_F(TimeWheelTest, TheWheelTurnsByMouseWheelAndDragAndReadsItsValue) {
    ClockFormatGuard form(false);
    auto outcome = open(QTime(7, 0));
    TimeWheel* turning = wheel();
    // One notch down the wheel is one slot on; half a notch waits for the other half.
    QWheelEvent half(QPointF(10, 10), turning->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -60), Qt::NoButton, {},
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(turning, &half);
    EXPECT_EQ(turning->slot(), 14);
    // The two deltas of -60 add up to -120, one standard notch.
    QApplication::sendEvent(turning, &half);
    EXPECT_EQ(turning->slot(), 15);

    // Dragged up by two and a bit slots, it comes to rest on whole ones.
    const QPoint middle = turning->rect().center();
    QTest::mousePress(turning, Qt::LeftButton, {}, middle);
    QTest::mouseMove(turning, middle - QPoint(0, 50));
    QTest::mouseMove(turning, middle - QPoint(0, 2 * TimeWheel::itemHeight + 10));
    QTest::mouseRelease(turning, Qt::LeftButton, {}, middle - QPoint(0, 2 * TimeWheel::itemHeight + 10));
    // Two whole slots on from 15; the extra 10 pixels are dropped.
    EXPECT_EQ(turning->slot(), 17);
    EXPECT_DOUBLE_EQ(turning->position(), 17);

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(turning);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->role(), QAccessible::SpinBox);
    EXPECT_EQ(face->text(QAccessible::Name), "Restart at");
    EXPECT_EQ(face->text(QAccessible::Value), "08:30");
    // A screen reader can also read and set the slot as a number.
    QAccessibleValueInterface* value = face->valueInterface();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->currentValue().toInt(), 17);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 47);
    // Out of range, so it clamps to 47. Setting 17 afterwards makes Set give 17 * 30 = 510
    // minutes, which is 8:30.
    value->setCurrentValue(99);
    EXPECT_EQ(turning->slot(), 47);
    value->setCurrentValue(17);
    EXPECT_EQ(turning->slot(), 17);
    pressSet();
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(outcome->value, QTime(8, 30));
}

}  // namespace
