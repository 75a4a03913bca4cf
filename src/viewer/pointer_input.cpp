#include "viewer/pointer_input.h"

#include "stream/touch_forwarding.h"
#include "util/clock.h"

#include <algorithm>

namespace {

constexpr int noSlot = -1;
constexpr qreal eighthsPerNotch = 120;

}  // namespace

PointerInput::PointerInput(TouchForwarding& touch, Clock& clock, Send send, QObject* parent)
    : QObject(parent), touch_(touch), clock_(clock), send_(std::move(send)) {}

PointerInput::~PointerInput() { stop(); }

std::optional<QPointF> PointerInput::fraction(QPointF at, QSizeF layer) {
    if (layer.width() <= 0 || layer.height() <= 0) return std::nullopt;
    return QPointF(std::clamp(at.x() / layer.width(), 0.0, 1.0), std::clamp(at.y() / layer.height(), 0.0, 1.0));
}

qreal PointerInput::wheelDistance(QPoint angleDelta, QPoint pixelDelta, int linesPerNotch) {
    if (angleDelta.y() == 0) return 0;   // a purely horizontal scroll
    if (pixelDelta.y() != 0) return -qreal(pixelDelta.y());
    return -qreal(angleDelta.y()) / eighthsPerNotch * std::max(linesPerNotch, 1) * pixelsPerLine;
}

// A pointer pressed again while its last up is still held back lifts first, so the phone
// never sees two downs in a row. The up keeps its date unless that would come after this press.
void PointerInput::down(int pointer, QPointF at, QSizeF layer, Stamp stamp, bool longPress) {
    if (pendingReleases_.contains(pointer)) release(pointer, stamp);
    sendTouch(touch_.down(pointer, at, stamp, longPress), layer);
}

void PointerInput::move(int pointer, QPointF at, QSizeF layer, Stamp stamp) { sendTouch(touch_.move(pointer, at, stamp), layer); }

// A right-button press is held on the phone for at least the long-press time: its up waits
// and goes out dated as if the button had been released that much later.
void PointerInput::up(int pointer, QPointF at, QSizeF layer, Stamp stamp) {
    const auto hold = touch_.holdFor(pointer, stamp);
    if (hold <= Stamp::zero()) {
        sendTouch(touch_.up(pointer, at, stamp), layer);
        return;
    }
    if (pendingReleases_.contains(pointer)) release(pointer, stamp);
    ClockTimer* timer = clock_.createTimer(this);
    timer->setSingleShot(true);
    pendingReleases_.insert(pointer, PendingRelease{timer, at, layer, stamp + hold});
    connect(timer, &ClockTimer::timeout, this, [this, pointer] { release(pointer); });
    timer->start(hold);
}

void PointerInput::release(int pointer, std::optional<Stamp> notAfter) {
    const auto found = pendingReleases_.constFind(pointer);
    if (found == pendingReleases_.cend()) return;
    const PendingRelease pending = *found;
    pendingReleases_.erase(found);
    pending.timer->stop();
    pending.timer->deleteLater();
    const Stamp when = notAfter ? std::min(pending.when, *notAfter) : pending.when;
    sendTouch(touch_.up(pointer, pending.at, when), pending.layer);
}

void PointerInput::cancel(int pointer, QPointF at, QSizeF layer) { sendTouch(touch_.up(pointer, at, std::nullopt), layer); }

void PointerInput::wheel(QPointF at, qreal dy, QSizeF layer, Stamp stamp) {
    if (dy == 0 || layer.height() <= wheelLowestLayer) return;
    wheelBox_ = layer;
    if (!wheelAt_) {
        wheelAt_ = at;
        sendTouch(touch_.down(wheelPointer, at, stamp), layer);
    }
    // Scrolling down moves the finger up, so the phone's content scrolls down.
    const QPointF moved(wheelAt_->x(), wheelAt_->y() - dy);
    const QPointF held(std::clamp(moved.x(), 0.0, layer.width()),
                       std::clamp(moved.y(), wheelMargin, layer.height() - wheelMargin));
    wheelAt_ = held;
    sendTouch(touch_.move(wheelPointer, held, stamp), layer);
    if (!wheelEnd_) {
        wheelEnd_ = clock_.createTimer(this);
        wheelEnd_->setSingleShot(true);
        connect(wheelEnd_, &ClockTimer::timeout, this, &PointerInput::endWheel);
    }
    wheelEnd_->stop();
    if (held.y() != moved.y()) endWheel();
    else wheelEnd_->start(wheelEndDelay);
}

void PointerInput::endWheel() {
    if (wheelEnd_) wheelEnd_->stop();
    const auto at = std::exchange(wheelAt_, std::nullopt);
    if (at && wheelBox_) sendTouch(touch_.up(wheelPointer, *at, std::nullopt), *wheelBox_);
}

void PointerInput::stop() {
    for (const PendingRelease& pending : std::as_const(pendingReleases_)) delete pending.timer;
    pendingReleases_.clear();
    if (wheelEnd_) wheelEnd_->stop();
    wheelAt_.reset();
}

void PointerInput::sendTouch(const std::optional<Touch>& touch, QSizeF layer) {
    if (!touch) return;
    const auto at = fraction(touch->position, layer);
    if (!at) return;
    const int slot = touch->slot.value_or(noSlot);
    switch (touch->kind) {
    case Touch::Kind::move: {
        const auto sent = sentPositions_.constFind(slot);
        if (sent != sentPositions_.cend() && sent->x() == at->x() && sent->y() == at->y()) return;
        sentPositions_.insert(slot, *at);
        break;
    }
    case Touch::Kind::down: sentPositions_.insert(slot, *at); break;
    case Touch::Kind::up: sentPositions_.remove(slot); break;
    }
    // A touch without a time stamp of its own is dated from the last one plus the time since.
    Stamp time;
    if (touch->time) {
        time = *touch->time;
        lastTouchTime_ = time;
        sinceTouchMs_ = clock_.nowMs();
    } else {
        time = lastTouchTime_.value_or(Stamp::zero()) + Stamp(sinceTouchMs_ ? clock_.nowMs() - *sinceTouchMs_ : 0);
    }
    const double t = double(time.count());
    switch (touch->kind) {
    case Touch::Kind::down: send_(StreamInput::touchDown(touch->slot, at->x(), at->y(), t)); break;
    case Touch::Kind::move: send_(StreamInput::touchMove(touch->slot, at->x(), at->y(), t)); break;
    case Touch::Kind::up: send_(StreamInput::touchUp(touch->slot, at->x(), at->y(), t)); break;
    }
}
