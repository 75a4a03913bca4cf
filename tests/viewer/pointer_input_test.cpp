/*
 * Checks how mouse, finger and wheel input on the picture becomes touch messages for the phone.
 * Events carry their own time stamps while a TestClock drives the timers, so cases with a delayed
 * release work with both times. The fixture writes each message as a line into sent_, and take()
 * returns and clears those lines, so an expectation covers what was sent since the last take. Most
 * positions are fractions of a layer 400 wide and 800 high.
 */
#include "viewer/pointer_input.h"

#include "stream/touch_forwarding.h"

#include "support/test_clock.h"

#include <QJsonDocument>
#include <QStringList>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QSizeF layer(400, 800);

class PointerInputTest : public ::testing::Test {
protected:
    // Each message as "type x y t" (with "#slot" when it has one), fractions to 3 places.
    QStringList take() { return std::exchange(sent_, {}); }

    TestClock clock;
    TouchForwarding touch;
    QStringList sent_;
    // Declared last because it uses touch and clock, and its callback writes to sent_. Members are
    // destroyed in reverse order, so these three outlive it.
    PointerInput input{touch, clock, [this](const StreamInput& message) {
                           const QJsonObject body = message.body();
                           QString line = body.value("type").toString();
                           if (body.contains("pointer_id")) line += QStringLiteral(" #%1").arg(body.value("pointer_id").toInt());
                           line += QStringLiteral(" %1 %2 %3")
                                       .arg(body.value("x").toDouble(), 0, 'f', 3)
                                       .arg(body.value("y").toDouble(), 0, 'f', 3)
                                       .arg(body.value("t").toDouble());
                           sent_.append(line);
                       }};
};

TEST_F(PointerInputTest, PositionsAreFractionsOfTheLayerClampedToItsEdges) {
    struct Case {
        const char* name;
        QPointF at;
        QPointF expected;
    };
    const Case cases[] = {
        {"the middle", {200, 400}, {0.5, 0.5}},
        {"the right and bottom edges", {400, 800}, {1.0, 1.0}},
        {"beyond the bottom right", {520, 900}, {1.0, 1.0}},
        {"beyond the top left", {-30, -1}, {0.0, 0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto at = PointerInput::fraction(c.at, layer);
        ASSERT_TRUE(at);
        EXPECT_DOUBLE_EQ(at->x(), c.expected.x());
        EXPECT_DOUBLE_EQ(at->y(), c.expected.y());
    }
    // A zero width or height leaves nothing to divide by, so there is no fraction instead of a
    // clamped one.
    EXPECT_FALSE(PointerInput::fraction({1, 1}, QSizeF(0, 800)));
    EXPECT_FALSE(PointerInput::fraction({1, 1}, QSizeF(400, 0)));
}

TEST_F(PointerInputTest, AClickAndADragLeavingThePictureStayWithinIt) {
    input.down(1, {400, 800}, layer, 10ms, false);
    // 200 / 400 gives 0.5, while 900 / 800 is beyond the edge and becomes 1.
    input.move(1, {200, 900}, layer, 20ms);
    input.move(1, {200, 950}, layer, 30ms);   // the same clamped fraction: not sent again
    input.move(1, {-40, 820}, layer, 40ms);
    input.up(1, {-40, 900}, layer, 50ms);
    EXPECT_EQ(take(), QStringList({"touch_down 1.000 1.000 10", "touch_move 0.500 1.000 20", "touch_move 0.000 1.000 40",
                                   "touch_up 0.000 1.000 50"}));
}

TEST_F(PointerInputTest, AnEmptyLayerSendsNothing) {
    input.down(1, {0, 0}, QSizeF(0, 0), 10ms, false);
    input.up(1, {0, 0}, QSizeF(0, 0), 20ms);
    EXPECT_TRUE(take().isEmpty());
}

TEST_F(PointerInputTest, ARightClickIsHeldOnThePhoneAndItsUpIsDatedLater) {
    input.down(1, {100, 200}, layer, 1000ms, true);
    // A right press is held for 650 ms, so a down at 1000 makes the up due at 1650. The button is
    // released at 1200, which leaves 450 ms: nothing at 449, then the up on the next millisecond,
    // stamped 1650 and not 1200.
    input.up(1, {100, 200}, layer, 1200ms);
    EXPECT_EQ(take(), QStringList({"touch_down 0.250 0.250 1000"}));
    EXPECT_EQ(input.pendingReleases(), 1);
    clock.advance(449ms);
    EXPECT_TRUE(take().isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(take(), QStringList({"touch_up 0.250 0.250 1650"}));
    EXPECT_EQ(input.pendingReleases(), 0);

    // Released after the hold: lifted at once.
    input.down(1, {100, 200}, layer, 5000ms, true);
    // 700 ms lie between the stamps, more than the 650 of the hold, so no timer is started and the
    // up keeps its real time.
    input.up(1, {100, 200}, layer, 5700ms);
    EXPECT_EQ(take(), QStringList({"touch_down 0.250 0.250 5000", "touch_up 0.250 0.250 5700"}));
}

// Pressed again before its held-back up went out: the phone gets that up first, dated at the
// new press since the later date it would have had cannot come after it.
TEST_F(PointerInputTest, APressWhileAnUpIsHeldBackLiftsFirst) {
    input.down(-2, {100, 200}, layer, 1000ms, true);
    input.up(-2, {100, 200}, layer, 1200ms);
    // 200 of the 450 ms left have passed, so the up is still waiting when the same pointer goes
    // down again.
    clock.advance(200ms);
    input.down(-2, {200, 400}, layer, 1400ms, false);
    input.up(-2, {200, 400}, layer, 1480ms);
    EXPECT_EQ(take(), QStringList({"touch_down 0.250 0.250 1000", "touch_up 0.250 0.250 1400", "touch_down 0.500 0.500 1400",
                                   "touch_up 0.500 0.500 1480"}));
    EXPECT_EQ(input.pendingReleases(), 0);
    clock.advance(1s);
    EXPECT_TRUE(take().isEmpty());   // the old timer never sends a second up
}

TEST_F(PointerInputTest, AHeldBackUpThatIsStoppedNeverGoesOut) {
    input.down(1, {100, 200}, layer, 1000ms, true);
    input.up(1, {100, 200}, layer, 1100ms);
    // Takes the touch_down out, so that the last check sees just what follows stop().
    take();
    input.stop();
    clock.advance(1s);
    EXPECT_TRUE(take().isEmpty());
}

TEST_F(PointerInputTest, ACancelledPointerIsDatedFromTheLastStampPlusTheTimeSince) {
    input.cancel(7, {0, 0}, layer);
    EXPECT_TRUE(take().isEmpty());   // nothing was down
    input.down(1, {200, 400}, layer, 3000ms, false);
    // cancel is given no stamp of its own, so 3000 from the down and these 250 ms on the clock
    // make the 3250 of the up.
    clock.advance(250ms);
    input.cancel(1, {200, 400}, layer);
    EXPECT_EQ(take(), QStringList({"touch_down 0.500 0.500 3000", "touch_up 0.500 0.500 3250"}));
}

TEST_F(PointerInputTest, AWheelNotchIsAShortDragThatFurtherNotchesContinue) {
    // A distance of 60 on a height of 800 is 0.075, and the finger moves against it: 0.500 - 0.075
    // = 0.425. The down and the first move share the notch's stamp.
    input.wheel({200, 400}, 60, layer, 100ms);
    EXPECT_EQ(take(), QStringList({"touch_down 0.500 0.500 100", "touch_move 0.500 0.425 100"}));
    clock.advance(89ms);
    input.wheel({10, 10}, 60, layer, 189ms);   // continues where the finger is, not at the mouse
    EXPECT_EQ(take(), QStringList({"touch_move 0.500 0.350 189"}));
    // Each notch restarts a wait of 90 ms. The second came at 189, so the finger lifts at 279;
    // without it the drag would have ended at 190.
    clock.advance(89ms);
    EXPECT_TRUE(take().isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(take(), QStringList({"touch_up 0.500 0.350 279"}));
    EXPECT_FALSE(input.wheelDragging());

    // The next notch starts afresh at the mouse.
    input.wheel({100, 200}, -60, layer, 1000ms);
    EXPECT_EQ(take(), QStringList({"touch_down 0.250 0.250 1000", "touch_move 0.250 0.325 1000"}));
}

TEST_F(PointerInputTest, AWheelDragEndsAtOnceAtTheMargin) {
    input.wheel({200, 48}, 60, layer, 100ms);
    // 48 - 60 is held at 8 from the top, and the finger lifts there.
    EXPECT_EQ(take(), QStringList({"touch_down 0.500 0.060 100", "touch_move 0.500 0.010 100", "touch_up 0.500 0.010 100"}));
    EXPECT_FALSE(input.wheelDragging());
    // 48 - 8 = 40 stays clear of the margin, and 40 / 800 is 0.050, so this drag is left open
    // without an up.
    input.wheel({200, 48}, 8, layer, 200ms);
    EXPECT_EQ(take(), QStringList({"touch_down 0.500 0.060 200", "touch_move 0.500 0.050 200"}));
}

TEST_F(PointerInputTest, ALowLayerAndAHorizontalScrollTakeNoWheel) {
    // The two calls keep the causes apart: a real distance on a layer just 16 high, then a
    // distance of 0 on the full layer.
    input.wheel({10, 8}, 60, QSizeF(400, 16), 100ms);
    input.wheel({10, 8}, 0, layer, 100ms);
    EXPECT_TRUE(take().isEmpty());
}

TEST_F(PointerInputTest, WheelDistanceFollowsNotchesAndPixels) {
    struct Case {
        const char* name;
        QPoint angle;
        QPoint pixels;
        int lines;
        qreal expected;
    };
    // A notch is 120 angle units and counts 20 for each line, with the sign turned: 3 lines give
    // 60, and half a notch at one line gives 10. Pixels replace this when present, so -37 gives
    // 37. The horizontal parts are ignored.
    const Case cases[] = {
        {"one notch down", {0, -120}, {}, 3, 60},
        {"one notch up", {0, 120}, {}, 3, -60},
        {"half a notch, one line", {0, -60}, {}, 1, 10},
        {"pixels when given", {0, -120}, {0, -37}, 3, 37},
        {"horizontal only", {120, 0}, {15, 0}, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(PointerInput::wheelDistance(c.angle, c.pixels, c.lines), c.expected);
    }
}

TEST_F(PointerInputTest, MultiTouchPhonesGetEachFingerUnderItsSlot) {
    // Pointers 11 and 12 now get slots 0 and 1 in the order they go down, sent as pointer_id.
    // Without this setting the messages in the other cases carry no slot.
    touch.setMultiTouch(true);
    input.down(11, {100, 100}, layer, 10ms, false);
    input.down(12, {300, 100}, layer, 11ms, false);
    input.move(12, {300, 200}, layer, 12ms);
    input.move(11, {100, 100}, layer, 13ms);   // unchanged for slot 0
    input.up(11, {100, 100}, layer, 14ms);
    EXPECT_EQ(take(), QStringList({"touch_down #0 0.250 0.125 10", "touch_down #1 0.750 0.125 11", "touch_move #1 0.750 0.250 12",
                                   "touch_up #0 0.250 0.125 14"}));
}

}  // namespace
