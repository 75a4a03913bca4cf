#include "stream/touch_forwarding.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Kind = Touch::Kind;

// One line per answer: "down 0 (1,2) @5", "up - (1,2) @-", or "none".
std::string show(const std::optional<Touch>& touch) {
    if (!touch) return "none";
    const char* kind = touch->kind == Kind::down ? "down" : touch->kind == Kind::move ? "move" : "up";
    return QStringLiteral("%1 %2 (%3,%4) @%5")
        .arg(QLatin1String(kind), touch->slot ? QString::number(*touch->slot) : QStringLiteral("-"))
        .arg(touch->position.x())
        .arg(touch->position.y())
        .arg(touch->time ? QString::number(touch->time->count()) : QStringLiteral("-"))
        .toStdString();
}

class Touches : public testing::Test {
protected:
    std::string down(int pointer, double x, int at, bool longPress = false) {
        return show(touches.down(pointer, {x, x}, std::chrono::milliseconds(at), longPress));
    }
    std::string move(int pointer, double x, int at) { return show(touches.move(pointer, {x, x}, std::chrono::milliseconds(at))); }
    std::string up(int pointer, double x, std::optional<int> at) {
        return show(touches.up(pointer, {x, x}, at ? std::optional(std::chrono::milliseconds(*at)) : std::nullopt));
    }

    TouchForwarding touches;
};

TEST_F(Touches, SingleTouchForwardsOneStrokeAndASecondFingerEndsIt) {
    EXPECT_EQ(down(1, 10, 100), "down - (10,10) @100");
    EXPECT_EQ(move(1, 12, 110), "move - (12,12) @110");
    EXPECT_EQ(down(2, 50, 120), "up - (12,12) @120");   // at the first finger's last place, at the second's time
    EXPECT_EQ(move(2, 55, 130), "none");
    EXPECT_EQ(move(1, 13, 130), "none");
    EXPECT_EQ(up(1, 13, 140), "none");
    EXPECT_EQ(up(2, 55, 150), "none");
    EXPECT_EQ(down(2, 60, 160), "down - (60,60) @160");   // all up: the next finger strokes again
    EXPECT_EQ(up(2, 61, std::nullopt), "up - (61,61) @-");   // cancelled: no time
}

TEST_F(Touches, MultiTouchGivesTheLowestFreeSlot) {
    touches.setMultiTouch(true);
    EXPECT_EQ(down(7, 1, 10), "down 0 (1,1) @10");
    EXPECT_EQ(down(9, 2, 11), "down 1 (2,2) @11");
    EXPECT_EQ(down(4, 3, 12), "down 2 (3,3) @12");
    EXPECT_EQ(move(9, 4, 13), "move 1 (4,4) @13");
    EXPECT_EQ(up(9, 4, 14), "up 1 (4,4) @14");
    EXPECT_EQ(move(9, 5, 15), "none");
    EXPECT_EQ(down(5, 6, 16), "down 1 (6,6) @16");
    EXPECT_EQ(up(4, 3, std::nullopt), "up 2 (3,3) @-");
}

TEST_F(Touches, AnEleventhPointerIsNeverForwarded) {
    touches.setMultiTouch(true);
    for (int pointer = 0; pointer < TouchForwarding::maxSlots; ++pointer) {
        ASSERT_EQ(down(100 + pointer, 1, 10), "down " + std::to_string(pointer) + " (1,1) @10");
    }
    EXPECT_EQ(down(200, 2, 20), "none");
    EXPECT_EQ(up(100, 1, 21), "up 0 (1,1) @21");
    EXPECT_EQ(move(200, 3, 22), "none");   // a free slot now, but this pointer never had one
    EXPECT_EQ(up(200, 3, 23), "none");
    EXPECT_EQ(down(201, 4, 24), "down 0 (4,4) @24");
}

TEST_F(Touches, TheModeChangesOnlyBetweenStrokes) {
    // To multi-touch during a single-touch stroke: the stroke ends single, the next is multi.
    EXPECT_EQ(down(1, 1, 10), "down - (1,1) @10");
    touches.setMultiTouch(true);
    EXPECT_EQ(move(1, 2, 11), "move - (2,2) @11");
    EXPECT_EQ(up(1, 2, 12), "up - (2,2) @12");
    EXPECT_EQ(down(1, 3, 13), "down 0 (3,3) @13");
    EXPECT_EQ(down(2, 4, 14), "down 1 (4,4) @14");

    // To single-touch during a multi-touch stroke: the rest of it and any new finger go
    // nowhere until every pointer is up.
    touches.setMultiTouch(false);
    EXPECT_EQ(move(1, 5, 15), "none");
    EXPECT_EQ(down(3, 6, 16), "none");
    EXPECT_EQ(up(1, 5, 17), "none");
    EXPECT_EQ(up(2, 4, 18), "none");
    EXPECT_EQ(down(3, 7, 19), "none");   // pointer 3 is still down
    EXPECT_EQ(up(3, 7, 20), "none");
    EXPECT_EQ(down(4, 8, 21), "down - (8,8) @21");
}

TEST_F(Touches, ALongPressIsHeldFor650Milliseconds) {
    struct HoldCase {
        const char* name;
        bool longPress;
        int askedAt;
        std::chrono::milliseconds expected;
    };
    const HoldCase cases[] = {
        {"200 ms after a long-press down", true, 1200, 450ms},
        {"exactly 650 ms after", true, 1650, 0ms},
        {"700 ms after", true, 1700, 0ms},
        {"no long press", false, 1200, 0ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TouchForwarding fresh;
        fresh.down(1, {}, 1000ms, c.longPress);
        EXPECT_EQ(fresh.holdFor(1, std::chrono::milliseconds(c.askedAt)), c.expected);
        EXPECT_EQ(fresh.holdFor(1, std::chrono::milliseconds(c.askedAt)), 0ms);   // forgotten once asked
    }
    touches.down(1, {}, 1000ms, true);
    touches.up(1, {}, 1100ms);
    EXPECT_EQ(touches.holdFor(1, 1200ms), 0ms);   // the up forgot it too
}

}  // namespace
