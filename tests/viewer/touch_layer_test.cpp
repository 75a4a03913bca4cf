/*
 * Drives a touch layer with hand-made mouse, pen, wheel, touch and touchpad events and watches
 * what comes out. Input meant for the phone passes through PointerInput and is recorded as lines
 * of text, while taps, pinches and leaving are reported through hooks. Two kinds of time are in
 * play: each hand-made mouse or wheel event carries its own stamp, and the test clock drives what
 * happens later, such as delayed lifts and fading echoes. take() empties the record, so each check
 * sees only what was sent since the one before.
 */
#include "viewer/touch_layer.h"

#include "stream/touch_forwarding.h"
#include "viewer/pointer_input.h"

#include "support/run_task.h"
#include "support/test_clock.h"

#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Registered once for the process, as a touch screen stays.
QPointingDevice* touchScreen() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// A layer of 400 × 800 in a window of its own, as the picture's box holds it.
class TouchLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hooks only count or record, so a test can check the order of gestures and also that
        // none came.
        TouchLayer::Hooks hooks;
        hooks.pressed = [this](bool mouse) { presses.append(mouse); };
        hooks.left = [this] { ++left; };
        hooks.tapped = [this] { ++taps; };
        hooks.gestureTapped = [this] { gestures.append(QStringLiteral("tap")); };
        hooks.doubleTapped = [this] { gestures.append(QStringLiteral("double tap")); };
        hooks.pinched = [this](qreal scale) { gestures.append(QStringLiteral("pinch %1").arg(scale, 0, 'f', 2)); };
        // The window is the layer's parent and deletes it.
        layer = new TouchLayer(input, std::move(hooks), &window);
        layer->setGeometry(0, 0, 400, 800);
        window.resize(400, 800);
        window.show();
        // The events below are mapped to global positions, so the window has to be up first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // "type x y t", fractions to 2 places.
    QStringList take() { return std::exchange(sent, {}); }
    // The argument buttons is the state after the event: a press includes its button, a release of
    // the last one passes NoButton, and a move names no button of its own. sendEvent delivers at
    // once, so the result can be read in the next line.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons, qint64 stampMs,
               Qt::MouseEventSource source = Qt::MouseEventNotSynthesized,
               const QPointingDevice* device = QPointingDevice::primaryPointingDevice()) {
        QMouseEvent event(type, at, at, layer->mapToGlobal(at), button, buttons, {}, source, device);
        // An explicit stamp makes the sent times exact instead of depending on how fast the test
        // runs.
        event.setTimestamp(ulong(stampMs));
        QCoreApplication::sendEvent(layer, &event);
    }
    void click(QPointF at, Qt::MouseButton button, qint64 downMs, qint64 upMs) {
        mouse(QEvent::MouseButtonPress, at, button, button, downMs);
        mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton, upMs);
    }
    // Sends an angle without a pixel distance or a scroll phase, the way a notched wheel reports
    // itself.
    void wheel(QPointF at, QPoint angle, qint64 stampMs) {
        QWheelEvent event(at, layer->mapToGlobal(at), QPoint(), angle, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        event.setTimestamp(ulong(stampMs));
        QCoreApplication::sendEvent(layer, &event);
    }

    TestClock clock;
    test::LoopTurnAtEnd turn;
    TouchForwarding touch;
    QStringList sent;
    // Writes each message as one line, so whole sequences compare as string lists. The order of
    // the members matters here: the window, and the layer with it, is destroyed before input, and
    // input before the list it writes to.
    PointerInput input{touch, clock, [this](const StreamInput& message) {
                           const QJsonObject body = message.body();
                           sent.append(QStringLiteral("%1 %2 %3 %4")
                                           .arg(body.value("type").toString())
                                           .arg(body.value("x").toDouble(), 0, 'f', 2)
                                           .arg(body.value("y").toDouble(), 0, 'f', 2)
                                           .arg(body.value("t").toDouble()));
                       }};
    QWidget window;
    TouchLayer* layer = nullptr;
    QList<bool> presses;
    int left = 0;
    int taps = 0;
    QStringList gestures;
};

// A pen, which Qt hands on as mouse events.
const QPointingDevice* stylusPen() {
    // Kept for the process, as touchScreen() is.
    static const QPointingDevice* device = new QPointingDevice(QStringLiteral("test pen"), 7, QInputDevice::DeviceType::Stylus,
                                                               QPointingDevice::PointerType::Pen, QInputDevice::Capability::Position, 1, 0);
    return device;
}

TEST_F(TouchLayerTest, AClickAtTheRightAndBottomEdgesIsWholeFractions) {
    // The point lies just past the last pixel, 399 by 799, and still maps to 400 / 400 and 800 /
    // 800. The fractions must not exceed 1.
    click({400, 800}, Qt::LeftButton, 100, 150);
    EXPECT_EQ(take(), QStringList({"touch_down 1.00 1.00 100", "touch_up 1.00 1.00 150"}));
    EXPECT_EQ(presses, QList<bool>({true}));
}

TEST_F(TouchLayerTest, ARightClickReleasedEarlyIsLiftedAfterTheHold) {
    // A right click stands for a long press, so a release after 200 ms is held back. The lift
    // comes when the clock has moved on by 450 ms and is stamped 1200 + 450 = 1650, which makes
    // the touch 650 ms long.
    click({200, 400}, Qt::RightButton, 1000, 1200);
    EXPECT_EQ(take(), QStringList({"touch_down 0.50 0.50 1000"}));
    clock.advance(450ms);
    EXPECT_EQ(take(), QStringList({"touch_up 0.50 0.50 1650"}));
    // The lift comes late and without a mouse event, and it must not count as a tap.
    EXPECT_EQ(taps, 0);
}

TEST_F(TouchLayerTest, ALeftClickSoonAfterARightClickLiftsTheRightOneFirst) {
    click({200, 400}, Qt::RightButton, 1000, 1200);
    // The left press arrives before the held-back lift is due. The open touch has to end first, at
    // the new press's time of 1300, or two touches would be down at once.
    click({100, 200}, Qt::LeftButton, 1300, 1350);
    EXPECT_EQ(take(), QStringList({"touch_down 0.50 0.50 1000", "touch_up 0.50 0.50 1300", "touch_down 0.25 0.25 1300",
                                   "touch_up 0.25 0.25 1350"}));
    // The lift that was waiting must have been cancelled, or a second touch_up would follow here.
    clock.advance(1s);
    EXPECT_TRUE(take().isEmpty());
}

// A held mouse whose release never comes is lifted, and the next press is a fresh one.
TEST_F(TouchLayerTest, HidingTheLayerWhileTheMouseIsDownLiftsIt) {
    // Puts the clock far away from the event stamps. The lift below must be stamped 1040, the last
    // event's 1010 plus the 30 ms that passed since, and not with the clock's own reading.
    clock.advance(2000ms);
    mouse(QEvent::MouseButtonPress, {200, 400}, Qt::LeftButton, Qt::LeftButton, 1000);
    mouse(QEvent::MouseMove, {100, 400}, Qt::NoButton, Qt::LeftButton, 1010);
    clock.advance(30ms);
    // No release event arrives, so the lift uses the last known place, 0.25 across, where the move
    // ended.
    layer->hide();
    EXPECT_EQ(take(), QStringList({"touch_down 0.50 0.50 1000", "touch_move 0.25 0.50 1010", "touch_up 0.25 0.50 1040"}));
    layer->show();
    click({200, 400}, Qt::LeftButton, 1100, 1150);
    EXPECT_EQ(take(), QStringList({"touch_down 0.50 0.50 1100", "touch_up 0.50 0.50 1150"}));
}

TEST_F(TouchLayerTest, MouseEventsMadeUpFromTouchesAreDropped) {
    QPointingDevice* screen = touchScreen();
    // Both the source and the device mark these as made from a touch. Forwarding them would send
    // the same finger twice, once as a touch and once as a mouse.
    mouse(QEvent::MouseButtonPress, {200, 400}, Qt::LeftButton, Qt::LeftButton, 10, Qt::MouseEventSynthesizedBySystem, screen);
    mouse(QEvent::MouseButtonRelease, {200, 400}, Qt::LeftButton, Qt::NoButton, 20, Qt::MouseEventSynthesizedBySystem, screen);
    EXPECT_TRUE(take().isEmpty());
}

TEST_F(TouchLayerTest, TouchesBecomeTouchesAndEchoEachFinger) {
    QPointingDevice* screen = touchScreen();
    // The sequence is sent when the temporary is destroyed at the end of the statement. Each later
    // statement has to name the fingers that are still down, hence stationary(0) below.
    QTest::touchEvent(&window, screen).press(0, QPoint(100, 200), &window);
    EXPECT_EQ(layer->echoes().size(), 1);
    EXPECT_TRUE(layer->strokeOpen());
    QTest::touchEvent(&window, screen).stationary(0).press(1, QPoint(300, 600), &window);
    // A second finger: no single stroke any more; each finger has its echo.
    EXPECT_FALSE(layer->strokeOpen());
    EXPECT_EQ(layer->echoes().size(), 2);
    QTest::touchEvent(&window, screen).release(0, QPoint(100, 200), &window).release(1, QPoint(300, 600), &window);
    const QStringList touches = take();
    ASSERT_FALSE(touches.isEmpty());
    EXPECT_TRUE(touches.first().startsWith(QStringLiteral("touch_down 0.25 0.25")));
    // A lifted finger keeps its echo for the fade; just the held flag goes off.
    EXPECT_FALSE(layer->echoes().value(0).held);

    // The fade time alone is not enough: the echo is removed by a frame tick, so one more frame is
    // needed before the list is empty and the ticking stops.
    clock.advance(TouchLayer::echoFade);
    clock.advance(TouchLayer::echoFrame);
    EXPECT_TRUE(layer->echoes().isEmpty());
    EXPECT_FALSE(layer->echoRunning());
}

TEST_F(TouchLayerTest, AHeldEchoStaysAndTheReleaseFadesInItsOwnTime) {
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton, 10);
    // A held echo does not age away, however long the press lasts.
    clock.advance(1s);
    ASSERT_EQ(layer->echoes().size(), 1);
    EXPECT_TRUE(layer->echoes().value(TouchLayer::mousePointer).held);
    EXPECT_TRUE(layer->echoRunning());   // the stroke is open
    mouse(QEvent::MouseButtonRelease, {120, 100}, Qt::LeftButton, Qt::NoButton, 1010);
    // A copy, because the entry disappears from the layer's echoes once it has faded.
    const auto released = layer->echoes().value(TouchLayer::mousePointer);
    EXPECT_FALSE(released.held);
    // The echo moves along to where the button was released, not where it was pressed.
    EXPECT_EQ(released.position, QPointF(120, 100));
    // The press is more than a second old by now, so an echo still there one frame before the fade
    // ends shows that the fade counts from the release. Two more frames carry it past the end.
    clock.advance(TouchLayer::echoFade - TouchLayer::echoFrame);
    EXPECT_EQ(layer->echoes().size(), 1);
    clock.advance(2 * TouchLayer::echoFrame);
    EXPECT_TRUE(layer->echoes().isEmpty());
    EXPECT_FALSE(layer->echoRunning());
}

TEST_F(TouchLayerTest, EchoesFadeAsTheyAge) {
    QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
    // Paints one echo of a given age on a cleared image. The age is passed in, so neither the
    // layer nor the clock takes part.
    const auto ringAt = [&](qint64 age, bool held) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        TouchLayer::paintEcho(painter, TouchLayer::Echo{QPointF(40, 40), 0, held}, age, QColor(255, 200, 0));
        return image;
    };
    // Fresh: a ring at 9 and the dot under it.
    QImage fresh = ringAt(0, true);
    // The pixel at 49 lies 9 to the right of the centre, on the ring; the one at 40 is the dot.
    EXPECT_GT(qAlpha(fresh.pixel(49, 40)), 0);
    EXPECT_GT(qAlpha(fresh.pixel(40, 40)), 0);
    // Faded and let go: nothing left.
    QImage gone = ringAt(TouchLayer::echoFade.count(), false);
    // Checks the entire row through the centre, so a leftover of either the ring or the dot would
    // be caught.
    for (int x = 0; x < 80; ++x) EXPECT_EQ(qAlpha(gone.pixel(x, 40)), 0) << x;
    // Faded but held: the dot stays, the ring is gone.
    QImage held = ringAt(TouchLayer::echoFade.count(), true);
    EXPECT_GT(qAlpha(held.pixel(40, 40)), 0);
    EXPECT_EQ(qAlpha(held.pixel(71, 40)), 0);
}

TEST_F(TouchLayerTest, AWheelNotchDragsAndAHorizontalOneSendsNothing) {
    wheel({200, 400}, QPoint(120, 0), 10);
    EXPECT_TRUE(take().isEmpty());
    wheel({200, 400}, QPoint(0, -120), 10);
    // Computed with the same function and the desktop's own scroll setting, so the test does not
    // depend on how many lines a notch scrolls on this machine.
    const qreal dy = PointerInput::wheelDistance({0, -120}, {}, QApplication::wheelScrollLines());
    // The drag starts in the middle and moves by dy, given as a fraction of the 800 height. Down
    // and move carry the same stamp because a single wheel event caused both.
    EXPECT_EQ(take(), QStringList({"touch_down 0.50 0.50 10", QStringLiteral("touch_move 0.50 %1 10").arg((400 - dy) / 800, 0, 'f', 2)}));
    // The touch is kept open for further notches; once the delay has passed, exactly one more
    // message follows.
    clock.advance(PointerInput::wheelEndDelay);
    EXPECT_EQ(take().size(), 1);
}

TEST_F(TouchLayerTest, LeavingThePictureIsTold) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(layer, &leave);
    EXPECT_EQ(left, 1);
}

TEST_F(TouchLayerTest, OnlyShortStillLeftPressesAreTaps) {
    struct Case {
        const char* name;
        Qt::MouseButton button;
        QPointF to;
        qint64 heldMs;
        int taps;
    };
    // A tap forgives a small movement: 5 by 5 pixels within 100 ms counts, while 30 pixels or 500
    // ms does not. The right button gives no tap even when it is quick and still.
    const Case cases[] = {
        {"a quick click", Qt::LeftButton, {105, 105}, 100, 1},
        {"held too long", Qt::LeftButton, {100, 100}, 500, 0},
        {"moved away", Qt::LeftButton, {100, 130}, 100, 0},
        {"the right button", Qt::RightButton, {100, 100}, 100, 0},
    };
    qint64 at = 10'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        taps = 0;
        mouse(QEvent::MouseButtonPress, {100, 100}, c.button, c.button, at);
        // The move comes halfway through the press, so the layer sees the movement while the
        // button is down and not just at the release.
        mouse(QEvent::MouseMove, c.to, Qt::NoButton, c.button, at + c.heldMs / 2);
        mouse(QEvent::MouseButtonRelease, c.to, c.button, Qt::NoButton, at + c.heldMs);
        EXPECT_EQ(taps, c.taps);
        // Cases are ten seconds apart so that one press cannot be taken together with the next.
        // Advancing the clock also lets the right button's delayed lift go out.
        at += 10'000;
        clock.advance(1s);
    }
}

// ---- The picture's own gestures

TEST_F(TouchLayerTest, TapsOfAPenAreTheViewersAndTwoCloseTogetherAreADoubleTap) {
    struct Case {
        const char* name;
        const QPointingDevice* device;
        qint64 secondAfterMs;
        QPointF second;
        QStringList gestures;
    };
    // The first tap is reported at once, and a close second one arrives as a double tap in place
    // of another tap. 200 ms and 10 by 10 pixels are close enough, while 400 ms or a point 200
    // pixels away on both axes is not. The mouse case has the same timing but must reach no
    // gesture hook.
    const Case cases[] = {
        {"a pen's quick second tap", stylusPen(), 200, {110, 110}, {"tap", "double tap"}},
        {"a pen's late second tap", stylusPen(), 400, {100, 100}, {"tap", "tap"}},
        {"a pen's second tap far away", stylusPen(), 200, {300, 300}, {"tap", "tap"}},
        {"the mouse's taps are the phone's", QPointingDevice::primaryPointingDevice(), 200, {100, 100}, {}},
    };
    qint64 at = 10'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gestures.clear();
        for (const QPointF where : {QPointF(100, 100), c.second}) {
            mouse(QEvent::MouseButtonPress, where, Qt::LeftButton, Qt::LeftButton, at, Qt::MouseEventNotSynthesized, c.device);
            mouse(QEvent::MouseButtonRelease, where, Qt::LeftButton, Qt::NoButton, at + 50, Qt::MouseEventNotSynthesized, c.device);
            // The delay counts from press to press. With 200 ms and a press of 50 ms, 150 ms lie
            // between the first release and the second press.
            at += c.secondAfterMs;
        }
        EXPECT_EQ(gestures, c.gestures);
        at += 10'000;
        clock.advance(1s);
    }
}

TEST_F(TouchLayerTest, EachPinchCountsFromItsOwnStart) {
    QPointingDevice* screen = touchScreen();
    QTest::touchEvent(&window, screen).press(0, QPoint(150, 400), &window).press(1, QPoint(250, 400), &window);
    // The fingers go from 100 to 300 apart, which makes a scale of 3. The release at the same
    // places adds no further report.
    QTest::touchEvent(&window, screen).move(0, QPoint(50, 400), &window).move(1, QPoint(350, 400), &window);
    QTest::touchEvent(&window, screen).release(0, QPoint(50, 400), &window).release(1, QPoint(350, 400), &window);
    EXPECT_EQ(gestures, QStringList({"pinch 3.00"}));

    gestures.clear();
    QTest::touchEvent(&window, screen).press(0, QPoint(100, 400), &window).press(1, QPoint(300, 400), &window);
    // From 200 apart to 100 gives 0.5. A scale carried over from the pinch before would give 1.5
    // instead.
    QTest::touchEvent(&window, screen).move(0, QPoint(150, 400), &window).move(1, QPoint(250, 400), &window);
    QTest::touchEvent(&window, screen).release(0, QPoint(150, 400), &window).release(1, QPoint(250, 400), &window);
    EXPECT_EQ(gestures, QStringList({"pinch 0.50"}));
}

TEST_F(TouchLayerTest, ATouchpadsPinchGrowsStepByStepAndItsSmartZoomIsADoubleTap) {
    // Sends one touchpad event at the middle of the layer. For a zoom the value is the change
    // since the previous event, not the total scale.
    const auto gesture = [&](Qt::NativeGestureType type, qreal value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(200, 400), QPointF(200, 400),
                                  layer->mapToGlobal(QPointF(200, 400)), value, QPointF());
        QCoreApplication::sendEvent(layer, &event);
    };
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, 0.5);
    // Steps multiply: 1 × 1.5 is 1.5, and then × 2 is 3. Adding them up would give 2.5.
    gesture(Qt::ZoomNativeGesture, 1.0);
    gesture(Qt::EndNativeGesture, 0);
    // A new begin resets the scale to 1, so the next step of 0.1 reports 1.1 and not 3.3.
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, 0.1);
    // The smart zoom arrives while the second pinch has not been ended, and it must still be
    // reported as a double tap.
    gesture(Qt::SmartZoomNativeGesture, 0);
    EXPECT_EQ(gestures, QStringList({"pinch 1.50", "pinch 3.00", "pinch 1.10", "double tap"}));
}

}  // namespace
