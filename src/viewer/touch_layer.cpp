/*
 * Turns mouse, pen and touch-screen events into numbered pointers that share one path:
 * pointerDown, pointerMove, pointerUp and pointerCancel each pass the event to PointerInput and
 * keep the echoes and the tap candidate in step with it. Wheel events go straight to PointerInput,
 * and touchpad gestures only to the hooks. Echoes are keyed by pointer and repainted by a timer
 * until they have faded and the predictor has no open stroke. Taps are timed by event stamps,
 * echoes and the predictor by the application's clock, so the two must not be mixed.
 */
#include "viewer/touch_layer.h"

#include "theme/app_colors.h"
#include "util/clock.h"
#include "viewer/pointer_input.h"

#include <QApplication>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QStyleHints>
#include <QNativeGestureEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace {

using Stamp = std::chrono::milliseconds;

// The time the event itself carries, so late delivery doesn't make a tap look longer.
Stamp stampOf(const QInputEvent* event) { return Stamp(qint64(event->timestamp())); }

// The system makes up mouse events from touches the widget did not take; the touches
// themselves come too, so those would press twice.
bool fromTouch(const QMouseEvent* event) {
    // Both conditions are needed: a pen has no handler of its own here and arrives as mouse
    // events, which must pass.
    return event->source() != Qt::MouseEventNotSynthesized && event->pointingDevice() &&
           event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
}

qint64 echoNow() { return Clock::current().nowMs(); }

bool fromPen(const QMouseEvent* event) {
    const QPointingDevice* device = event->pointingDevice();
    return device && (device->type() == QInputDevice::DeviceType::Stylus || device->type() == QInputDevice::DeviceType::Airbrush);
}

}  // namespace

qreal TouchLayer::Echo::age(qint64 nowMs) const {
    // An echo 105 ms old is at 105 / 420 = 0.25. The clamp holds 0 if the clock steps back and 1
    // after the fade.
    return std::clamp(qreal(nowMs - atMs) / qreal(echoFade.count()), 0.0, 1.0);
}

TouchLayer::TouchLayer(PointerInput& input, Hooks hooks, QWidget* parent) : QWidget(parent), input_(input), hooks_(std::move(hooks)) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Phone input"));
}

TouchLayer::~TouchLayer() = default;

bool TouchLayer::echoRunning() const { return ticker_ && ticker_->isActive(); }

// ---- Mouse, pen and wheel

void TouchLayer::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // A further button pressed during a hold adds no second pointer.
    if (fromTouch(event) || mouseDown_) return;
    mouseDown_ = true;
    // Set before pointerDown, because startTap reads it to tell a pen's tap from a mouse's.
    penDown_ = fromPen(event);
    mouseAt_ = event->position();
    // Exactly the right button: a long press.
    pointerDown(mousePointer, event->position(), stampOf(event), true, event->buttons() == Qt::RightButton);
}

void TouchLayer::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (fromTouch(event) || !mouseDown_) return;
    mouseAt_ = event->position();
    pointerMove(mousePointer, event->position(), stampOf(event));
}

void TouchLayer::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A release arrives for each button, and the pointer lifts with the last: left down, right
    // down, left up still leaves it held.
    if (fromTouch(event) || !mouseDown_ || event->buttons() != Qt::NoButton) return;
    mouseDown_ = false;
    pointerUp(mousePointer, event->position(), stampOf(event));
}

void TouchLayer::wheelEvent(QWheelEvent* event) {
    event->accept();
    const qreal dy = PointerInput::wheelDistance(event->angleDelta(), event->pixelDelta(), QApplication::wheelScrollLines());
    input_.wheel(event->position(), dy, size(), stampOf(event));
}

void TouchLayer::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (hooks_.left) hooks_.left();
}

// A held mouse whose release will never reach us (the layer hidden, the grab taken away)
// is lifted on the phone now rather than left down there.
void TouchLayer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    cancelMouse();
}

void TouchLayer::cancelMouse() {
    // The flag is cleared first, so a hide and an ungrab that follow each other cancel once.
    // Neither event carries a position, hence the last one seen.
    if (!std::exchange(mouseDown_, false)) return;
    pointerCancel(mousePointer, mouseAt_);
}

// ---- Touch screens

bool TouchLayer::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        touchEvent(static_cast<QTouchEvent*>(event));
        // Taking the begin event is what makes Qt deliver the updates and the end of the same
        // touch.
        return true;
    case QEvent::UngrabMouse:
        cancelMouse();
        return QWidget::event(event);
    case QEvent::NativeGesture:
        nativeGesture(static_cast<QNativeGestureEvent*>(event));
        return true;
    default: return QWidget::event(event);
    }
}

void TouchLayer::touchEvent(QTouchEvent* event) {
    event->accept();
    const Stamp stamp = stampOf(event);
    for (const QEventPoint& point : event->points()) {
        const int pointer = point.id();
        if (event->type() == QEvent::TouchCancel) {
            pointerCancel(pointer, point.position());
            continue;
        }
        switch (point.state()) {
        case QEventPoint::Pressed: pointerDown(pointer, point.position(), stamp, false, false); break;
        case QEventPoint::Updated: pointerMove(pointer, point.position(), stamp); break;
        case QEventPoint::Released: pointerUp(pointer, point.position(), stamp); break;
        // A finger that rests while another moves is listed too, but has nothing new to send.
        default: break;
        }
    }
    followPinch(event);
}

// Two fingers or more make a pinch: its scale is the first two fingers' distance over what it
// was when the second came down.
void TouchLayer::followPinch(const QTouchEvent* event) {
    QList<QPointF> held;
    if (event->type() != QEvent::TouchCancel && event->type() != QEvent::TouchEnd) {
        for (const QEventPoint& point : event->points()) {
            // A finger lifted in this very event no longer counts, so a pinch of two ends as soon
            // as one leaves.
            if (point.state() != QEventPoint::Released) held.append(point.position());
        }
    }
    if (held.size() < 2) {
        pinchFrom_.reset();
        return;
    }
    const qreal distance = QLineF(held.at(0), held.at(1)).length();
    // The first event with two fingers only sets the base. Later ones report against it: 100 apart
    // at first and 150 now is a scale of 1.5.
    if (!pinchFrom_) {
        pinchFrom_ = distance;
        return;
    }
    // Two fingers that start on the same spot give a base of 0, and that pinch reports nothing.
    if (*pinchFrom_ > 0 && hooks_.pinched) hooks_.pinched(distance / *pinchFrom_);
}

// A touchpad's pinch comes in steps of relative growth; its smart zoom is a double tap.
void TouchLayer::nativeGesture(QNativeGestureEvent* event) {
    event->accept();
    switch (event->gestureType()) {
    case Qt::BeginNativeGesture: nativeScale_ = 1; break;
    case Qt::ZoomNativeGesture:
        // Steps multiply: two of 0.1 give 1.1 × 1.1 = 1.21.
        nativeScale_ *= 1 + event->value();
        if (hooks_.pinched) hooks_.pinched(nativeScale_);
        break;
    case Qt::SmartZoomNativeGesture:
        if (hooks_.doubleTapped) hooks_.doubleTapped();
        break;
    default: break;
    }
}

// ---- One pointer

void TouchLayer::pointerDown(int pointer, QPointF at, Stamp stamp, bool mouse, bool longPress) {
    if (hooks_.pressed) hooks_.pressed(mouse);
    startTap(pointer, at, stamp, longPress);
    markTouch(pointer, at, Mark::down);
    input_.down(pointer, at, size(), stamp, longPress);
}

void TouchLayer::pointerMove(int pointer, QPointF at, Stamp stamp) {
    moveTap(pointer, at);
    markTouch(pointer, at, Mark::move);
    input_.move(pointer, at, size(), stamp);
}

// The lift reaches PointerInput before endTap calls the tap hooks, so whatever they start finds
// the pointer already up.
void TouchLayer::pointerUp(int pointer, QPointF at, Stamp stamp) {
    markTouch(pointer, at, Mark::up);
    input_.up(pointer, at, size(), stamp);
    endTap(pointer, at, stamp);
}

// Ends the echo like a release but never counts as a tap.
void TouchLayer::pointerCancel(int pointer, QPointF at) {
    markTouch(pointer, at, Mark::up);
    input_.cancel(pointer, at, size());
    if (tap_ && tap_->pointer == pointer) tap_.reset();
}

// ---- Taps

// A right-button press is never a tap; a second pointer soon after the first spoils both.
void TouchLayer::startTap(int pointer, QPointF at, Stamp stamp, bool rightButton) {
    // A second finger 200 ms after the first leaves no candidate. One that comes after 600 ms
    // replaces the first, which is by then too old to be a tap.
    if (rightButton || (tap_ && tap_->pointer != pointer && stamp - tap_->stamp < tapLimit)) {
        tap_.reset();
        return;
    }
    // The pen shares the mouse's pointer number, so penDown_ decides for it.
    tap_ = TapCandidate{pointer, at, stamp, pointer != mousePointer || penDown_};
}

void TouchLayer::moveTap(int pointer, QPointF at) {
    // Once past the slop the candidate is gone, and moving back doesn't restore it.
    if (tap_ && tap_->pointer == pointer && QLineF(tap_->at, at).length() > tapSlop) tap_.reset();
}

void TouchLayer::endTap(int pointer, QPointF at, Stamp stamp) {
    if (!tap_ || tap_->pointer != pointer) return;
    const TapCandidate candidate = *std::exchange(tap_, std::nullopt);
    // Distance is checked again because the release may lie further off than the last move.
    if (stamp - candidate.stamp >= tapLimit || QLineF(candidate.at, at).length() > tapSlop) return;
    // Runs for mouse taps too. A double tap therefore gives tapped twice, gestureTapped for the
    // first and doubleTapped for the second.
    if (hooks_.tapped) hooks_.tapped();
    if (!candidate.gesture) return;
    // The stored stamp is the earlier tap's release, so the limit runs from release to release:
    // 1000 and 1250 make a pair, 1000 and 1300 don't.
    const bool second = lastGestureTap_ && stamp - lastGestureTap_->stamp < doubleTapLimit &&
                        QLineF(lastGestureTap_->at, at).length() <= doubleTapSlop;
    if (second) {
        // Forgotten so that a third quick tap begins a new pair instead of making another double.
        lastGestureTap_.reset();
        if (hooks_.doubleTapped) hooks_.doubleTapped();
        return;
    }
    lastGestureTap_ = TapCandidate{pointer, at, stamp, true};
    if (hooks_.gestureTapped) hooks_.gestureTapped();
}

// ---- Echoes

void TouchLayer::markTouch(int pointer, QPointF at, Mark mark) {
    const qint64 now = echoNow();
    if (mark == Mark::down) {
        // Replaces a ring still fading from this pointer's previous press.
        echoes_.insert(pointer, Echo{at, now, true});
        // A second finger makes it a gesture of several: no single stroke to follow.
        if (echoes_.size() == 1) predictor_.down(Stamp(now), at);
        else predictor_.reset();
    } else if (echoes_.contains(pointer)) {
        // A release starts its own fade from where it let go.
        if (mark == Mark::up) echoes_.insert(pointer, Echo{at, now, false});
        else echoes_[pointer].position = at;
        if (echoes_.size() <= 1) {
            if (mark == Mark::up) predictor_.up(Stamp(now), at);
            else predictor_.move(Stamp(now), at);
        }
    }
    pokeTicker();
}

// Each mark ends here: it wakes a stopped ticker and asks for a repaint at once rather than at the
// next frame.
void TouchLayer::pokeTicker() {
    if (!ticker_) {
        ticker_ = Clock::current().createTimer(this);
        connect(ticker_, &ClockTimer::timeout, this, &TouchLayer::tickEchoes);
    }
    if (!ticker_->isActive()) ticker_->start(echoFrame);
    repaintEchoes();
}

void TouchLayer::tickEchoes() {
    const qint64 now = echoNow();
    // A held echo stays however old it is.
    echoes_.removeIf([now](const auto& entry) { return !entry.value().held && entry.value().age(now) >= 1; });
    repaintEchoes();
    // Stopping comes after the repaint request, so the place of the last echo is still cleared.
    if (echoes_.isEmpty() && !predictor_.active()) ticker_->stop();
}

// Only where echoes are, and were: the picture below repaints nothing for them.
void TouchLayer::repaintEchoes() {
    QRectF area;
    for (const Echo& echo : std::as_const(echoes_)) area |= echoBounds(echo);
    // Adding the area painted last time erases rings that moved or went; with no echoes left, that
    // old area alone is repainted.
    const QRectF dirty = area | painted_;
    painted_ = area;
    if (!dirty.isEmpty()) update(dirty.toAlignedRect());
}

QRectF TouchLayer::echoBounds(const Echo& echo) {
    // The widest ring plus a whole pen width: 9 + 22 + 1.5 = 32.5, a square of 65. Only half the
    // pen lies outside the radius, which leaves a little for smoothed edges.
    const qreal reach = ringFrom + ringGrowth + ringWidth;
    return QRectF(echo.position - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
}

void TouchLayer::paintEcho(QPainter& painter, const Echo& echo, qint64 nowMs, const QColor& accent) {
    static const QEasingCurve easeOut(QEasingCurve::OutCubic);
    // The curve is quick at first: at age 0.25 it gives 1 - 0.75³ ≈ 0.58, so the ring already has
    // a radius of about 21.7 and an opacity of about 0.21.
    const qreal eased = easeOut.valueForProgress(echo.age(nowMs));
    const qreal fade = 1 - eased;
    QColor colour = accent;
    if (fade * ringOpacity > 0.01) {
        colour.setAlphaF(float(fade * ringOpacity));
        painter.setPen(QPen(colour, ringWidth));
        painter.setBrush(Qt::NoBrush);
        const qreal radius = ringFrom + ringGrowth * eased;
        painter.drawEllipse(echo.position, radius, radius);
    }
    // The ring fades even under a resting finger, while the dot keeps its full strength until the
    // release.
    const qreal dot = echo.held ? dotOpacity : fade * dotOpacity;
    if (dot > 0.01) {
        colour.setAlphaF(float(dot));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(echo.position, dotRadius, dotRadius);
    }
}

void TouchLayer::paintEvent(QPaintEvent*) {
    if (echoes_.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One clock reading serves all echoes of the frame.
    const qint64 now = echoNow();
    const QColor accent = AppColors::gold();
    for (const Echo& echo : std::as_const(echoes_)) paintEcho(painter, echo, now, accent);
}
