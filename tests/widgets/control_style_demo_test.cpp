// The control-style demo: its timeline and shapes as a function of the loop position, and the
// loop itself on the injected clock.

#include "widgets/control_style_demo.h"

#include "support/test_clock.h"
#include "widgets/widget_fixtures.h"

#include <QEasingCurve>

#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// The drawing area, with its width and height repeated as numbers so that expected positions can
// be written as fractions of them.
constexpr QSizeF size{72, 144};
constexpr qreal W = 72;
constexpr qreal H = 144;

// Frames depend only on these arguments, so the shape tests need neither a widget nor a clock. The
// side defaults to the right.
ControlDemoFrame at(qreal t, ControlStyle style, ControlSide side = ControlSide::right) {
    return ControlDemoFrame::at(t, style, side, size);
}

TEST(ControlDemoFrame, EasesWithTheStandardCurveNotQtsCubic) {
    EXPECT_DOUBLE_EQ(ControlDemoFrame::ease(0), 0);
    EXPECT_DOUBLE_EQ(ControlDemoFrame::ease(1), 1);
    EXPECT_NEAR(ControlDemoFrame::ease(0.5), 0.5, 1e-3);
    // Positions outside 0 to 1 are clamped to the ends.
    EXPECT_DOUBLE_EQ(ControlDemoFrame::ease(-2), 0);
    EXPECT_DOUBLE_EQ(ControlDemoFrame::ease(3), 1);
    // cubic-bezier(0.42, 0, 0.58, 1) at a quarter is about 0.129; InOutCubic would give 0.0625.
    EXPECT_NEAR(ControlDemoFrame::ease(0.25), 0.129, 0.003);
    // Guards against swapping in Qt's cubic easing, which agrees at 0, 0.5 and 1 and shows its
    // difference only in between.
    EXPECT_GT(std::abs(ControlDemoFrame::ease(0.25) - QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(0.25)), 0.05);
}

TEST(ControlDemoFrame, TheTimelineAtItsMarks) {
    struct Case {
        qreal t;
        qreal pulse, arrival, tray;
    };
    // The two pulse marks fit a half sine over 0.3 to 0.4: at 0.31 it is a tenth of the way,
    // sin(0.1 π), and at 0.35 it peaks at 1. The tray is partly open at that peak, stands fully
    // open at 0.5, is half closed at 0.8 and gone by 0.9.
    const Case cases[] = {
        {0, 0, 0, 0},
        {0.15, 0, 0.5, 0},
        {0.31, std::sin(M_PI * 0.1), 1, 0},
        {0.35, 1, 1, ControlDemoFrame::ease(0.375)},
        {0.5, 0, 1, 1},
        {0.8, 0, 1, 1 - ControlDemoFrame::ease(0.5)},
        {0.9, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const auto f = at(c.t, ControlStyle::floating);
        EXPECT_NEAR(f.pulse, c.pulse, 1e-6);
        // A wider tolerance than its neighbours, because 0.5 is written as a plain number while
        // the eased value is computed.
        EXPECT_NEAR(f.arrival, c.arrival, 1e-3);
        EXPECT_NEAR(f.tray, c.tray, 1e-6);
        EXPECT_EQ(f.dim, 0);   // only the hidden style dims
    }
}

TEST(ControlDemoFrame, ShapesAtTheMarks) {
    // Pressed: the floating button swells to 7.22 while the tray opens.
    const auto pressed = at(0.35, ControlStyle::floating);
    EXPECT_EQ(pressed.control, ControlDemoFrame::Control::floating);
    EXPECT_NEAR(pressed.radius, 7.22, 0.005);
    // The panel is optional and is read on the next line, so its presence is asserted first.
    ASSERT_TRUE(pressed.trayPanel);
    // The top rises by the eased share of 0.22 H, less 0.02 H. Fully open this gives 144 - 31.68 +
    // 2.88 = 115.2, which is the 0.8 H expected below.
    EXPECT_NEAR(pressed.trayPanel->top(), H - ControlDemoFrame::ease(0.375) * 0.22 * H + 0.02 * H, 1e-6);

    // Tray fully up: no control in any style, its top at 0.8 H.
    for (ControlStyle style : ControlStyle::all) {
        SCOPED_TRACE(int(style));
        const auto open = at(0.5, style);
        EXPECT_EQ(open.control, ControlDemoFrame::Control::none);
        ASSERT_TRUE(open.trayPanel);
        EXPECT_NEAR(open.trayPanel->top(), 0.8 * H, 1e-6);
    }

    struct Place {
        qreal t;
        ControlStyle style;
        ControlSide side;
        QPointF centre;
    };
    // Left and right mirror each other: a floating button at 0.8 W = 57.6 moves to 0.2 W = 14.4.
    // By 0.9 the control has returned at a lower place, 0.62 H instead of 0.4 H. The tab's centre
    // lies 0.045 W inside its edge, half of its width.
    const Place places[] = {
        {0, ControlStyle::floating, ControlSide::right, {0.8 * W, 0.4 * H}},
        {0, ControlStyle::floating, ControlSide::left, {0.2 * W, 0.4 * H}},
        {0.9, ControlStyle::floating, ControlSide::right, {0.8 * W, 0.62 * H}},
        {0, ControlStyle::edgeTab, ControlSide::right, {0.93 * W - 0.045 * W, 0.38 * H}},
        {0.95, ControlStyle::edgeTab, ControlSide::left, {0.07 * W + 0.045 * W, 0.58 * H}},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.t);
        const auto f = at(p.t, p.style, p.side);
        // Only the floating style is placed by its centre; the tab's centre comes from its
        // rectangle.
        const QPointF centre = p.style == ControlStyle::floating ? f.centre : f.tab.center();
        EXPECT_NEAR(centre.x(), p.centre.x(), 1e-6);
        EXPECT_NEAR(centre.y(), p.centre.y(), 1e-6);
        EXPECT_FALSE(f.trayPanel);
    }
    EXPECT_EQ(at(0, ControlStyle::hidden).control, ControlDemoFrame::Control::none);
}

TEST(ControlDemoFrame, TheEdgeTabIsSquareAgainstTheEdgeAndRoundInside) {
    // A point this close to a corner lies inside a square corner but outside a rounded one, so one
    // probe per corner tells them apart.
    const qreal inset = 0.4;
    for (ControlSide side : ControlSide::all) {
        SCOPED_TRACE(int(side));
        const auto f = at(0, ControlStyle::edgeTab, side);
        ASSERT_EQ(f.control, ControlDemoFrame::Control::edgeTab);
        const bool right = side == ControlSide::right;
        // The outer side of the tab touches the phone's edge: 0.93 W on the right, 0.07 W on the
        // left.
        EXPECT_NEAR(right ? f.tab.right() : f.tab.left(), right ? 0.93 * W : 0.07 * W, 1e-6);
        EXPECT_NEAR(f.tab.height(), 0.22 * W, 1e-6);
        const QRectF t = f.tab;
        const QPointF edgeCorner = right ? QPointF(t.right() - inset, t.top() + inset) : QPointF(t.left() + inset, t.top() + inset);
        const QPointF innerCorner = right ? QPointF(t.left() + inset, t.top() + inset) : QPointF(t.right() - inset, t.top() + inset);
        EXPECT_TRUE(f.tabOutline.contains(edgeCorner));
        EXPECT_FALSE(f.tabOutline.contains(innerCorner));
        // The grip sits half a pixel towards the edge.
        ASSERT_EQ(f.grip.size(), 3);
        EXPECT_NEAR(f.grip[1].x(), t.center().x() + (right ? 0.5 : -0.5), 1e-6);
        // The three grip marks run down the tab; the first sits 3.2 above the centre.
        EXPECT_NEAR(f.grip[0].y(), t.center().y() - 3.2, 1e-6);
    }
}

TEST(ControlDemoFrame, HiddenLightsTheBackKeyAndDimsAtTheEnd) {
    struct Case {
        qreal t;
        qreal dimOpacity;
        qreal glow;
    };
    // The glow is full at 0.34 and still at 0.8, while the dimming has begun there; at 0.9 the
    // dimming is at its full 0.75 and the glow has gone, and from 0.95 both are 0.
    const Case cases[] = {
        {0.2, 0, 0}, {0.34, 0, 1}, {0.8, 0.75 * ControlDemoFrame::ease(0.2), 1}, {0.9, 0.75, 0}, {0.95, 0, 0}, {0.99, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const auto f = at(c.t, ControlStyle::hidden);
        EXPECT_TRUE(f.backKey);
        EXPECT_NEAR(f.dimOpacity, c.dimOpacity, 1e-6);
        EXPECT_NEAR(f.glow, c.glow, 1e-6);
        EXPECT_NEAR(f.glowRadius, 0.08 * W * c.glow, 1e-6);
        // The chevron grows with the glow: its reach is 0.04 × 72 = 2.88 at rest and 2.88 × 1.4 =
        // 4.032 at full glow.
        const qreal reach = 0.04 * W * (1 + 0.4 * c.glow);
        EXPECT_NEAR(f.chevron[0].x() - 0.5 * W, reach, 1e-6);
        EXPECT_NEAR(f.chevron[1].y(), 0.975 * H, 1e-6);
    }
    // Compared at full glow, since the chevron's size and colour are read at the same mark.
    EXPECT_EQ(at(0.34, ControlStyle::hidden).chevronColor.rgba(), 0xFFD2B667u);
    EXPECT_FALSE(at(0.34, ControlStyle::floating).backKey);
}

TEST(ControlStyleDemo, LoopsEvery4200MsOnTheClockWhileShown) {
    TestClock clock;
    ReducedMotionGuard motion(false);
    // Held by pointer so that it can be destroyed before the clock is asked for its remaining
    // timers.
    auto demo = std::make_unique<ControlStyleDemo>(ControlStyle::floating);
    EXPECT_EQ(demo->size(), QSize(72, 144));
    EXPECT_FALSE(demo->running());
    demo->show();
    EXPECT_TRUE(demo->running());
    clock.advance(1050ms);
    // The position moves in frames of 16 ms, so it may lag the clock by up to one of them.
    const qreal frame = 16.0 / 4200;
    // 1050 of 4200 ms is a quarter. A whole loop more must land on the same quarter, and 2100 ms
    // more, half a loop, on 0.75.
    EXPECT_NEAR(demo->t(), 0.25, frame);
    clock.advance(4200ms);
    EXPECT_NEAR(demo->t(), 0.25, frame);
    clock.advance(2100ms);
    EXPECT_NEAR(demo->t(), 0.75, frame);

    demo->hide();
    EXPECT_FALSE(demo->running());
    const qreal held = demo->t();
    // A hidden demo must hold its position however far the clock moves.
    clock.advance(1000ms);
    EXPECT_EQ(demo->t(), held);
    demo.reset();
    // Destroying the demo must leave no timer behind on the clock.
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(ControlStyleDemo, StandsStillWhenMotionIsReduced) {
    TestClock clock;
    ReducedMotionGuard motion(true);
    ControlStyleDemo demo(ControlStyle::edgeTab, ControlSide::left);
    demo.show();
    EXPECT_FALSE(demo.running());
    clock.advance(1000ms);
    EXPECT_EQ(demo.t(), 0);
    // Standing still at position 0, it must still give a picture.
    EXPECT_FALSE(demo.grab().isNull());
}

}  // namespace
