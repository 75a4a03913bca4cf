/*
 * Runs the automatic reconnects of a stream on one single-shot timer. dropped() and failed()
 * choose a delay from the attempts so far and hand it to schedule(), which counts the attempt and
 * starts the timer; its timeout calls the owner back with the stored reason. The owner reports the
 * outcome through succeeded() or failed().
 */
#include "stream/stream_reconnector.h"

#include "util/clock.h"

#include <QDebug>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

StreamReconnector::StreamReconnector(std::function<void(const QString&)> onReconnect, ReconnectBackoff backoff,
                                     QObject* parent)
    : StreamReconnector(std::move(onReconnect), std::move(backoff), Clock::current(), parent) {}

StreamReconnector::StreamReconnector(std::function<void(const QString&)> onReconnect, ReconnectBackoff backoff,
                                     Clock& clock, QObject* parent)
    : QObject(parent), onReconnect_(std::move(onReconnect)), backoff_(std::move(backoff)) {
    timer_ = clock.createTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &ClockTimer::timeout, this, [this] {
        // The reason is taken out before the callback runs, so a new attempt scheduled from inside
        // it keeps its own reason.
        const QString reason = std::exchange(pendingReason_, QString());
        if (onReconnect_) onReconnect_(reason);
    });
}

StreamReconnector::~StreamReconnector() = default;

bool StreamReconnector::dropped(const QString& reason, const std::optional<GatewayEnd>& end) {
    if (end && !mayReconnect(*end)) {
        cancel();
        return false;
    }
    auto delay = backoff_.delayAfter(attempts_);
    // A gateway going away needs a moment to hand its phones over; a longer backoff wins.
    if (end && end->code == 1001) delay = std::max(delay, backoff_.goingAway());
    return schedule(reason, delay);
}

bool StreamReconnector::failed(const QString& reason) {
    // At a count of 7 the eighth attempt is still scheduled; a failure at 8 gives up. The count
    // then stays at 8, which keeps active() true until succeeded() clears it.
    if (attempts_ < maxAttempts) return schedule(reason, backoff_.delayAfter(attempts_));
    qInfo().noquote() << u"viewer[reconnect]: giving up after %1 attempts"_s.arg(attempts_);
    cancel();
    return false;
}

void StreamReconnector::succeeded() {
    attempts_ = 0;
    cancel();
}

void StreamReconnector::cancel() {
    timer_->stop();
    pendingReason_.clear();
}

bool StreamReconnector::active() const { return pending() || attempts_ > 0; }

bool StreamReconnector::pending() const { return timer_->isActive(); }

bool StreamReconnector::mayReconnect(const GatewayEnd& end) { return !end.isFinal() && end.code != 1008; }

bool StreamReconnector::schedule(const QString& reason, std::chrono::milliseconds delay) {
    // A second report while an attempt waits is not counted and changes neither its reason nor its
    // delay.
    if (pending()) return true;
    ++attempts_;
    qInfo().noquote() << u"viewer[reconnect]: attempt %1 in %2 ms (%3)"_s.arg(attempts_).arg(delay.count()).arg(reason);
    pendingReason_ = reason;
    timer_->start(delay);
    return true;
}
