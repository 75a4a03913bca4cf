/*
 * Turns time elapsed on the shared clock into progress, so a late tick catches up instead of
 * stretching the run.
 */
#include "widgets/clock_run.h"

#include "theme/reduced_motion.h"
#include "util/clock.h"

#include <algorithm>

ClockRun::ClockRun(std::chrono::milliseconds duration, QObject* parent) : QObject(parent), duration_(duration) {}

void ClockRun::start() {
    if (ReducedMotion::enabled() || duration_.count() <= 0) {
        // A run may still be going from an earlier start. Both signals then fire inside this call,
        // so listeners must be connected before it.
        if (timer_) timer_->stop();
        progress_ = 1;
        emit changed();
        emit finished();
        return;
    }
    if (!timer_) {
        timer_ = Clock::current().createTimer(this);
        connect(timer_, &ClockTimer::timeout, this, &ClockRun::tick);
    }
    startedMs_ = Clock::current().nowMs();
    progress_ = 0;
    timer_->start(frame);
    emit changed();
}

bool ClockRun::isRunning() const { return timer_ && timer_->isActive(); }

void ClockRun::tick() {
    const qint64 elapsed = Clock::current().nowMs() - startedMs_;
    progress_ = std::clamp(qreal(elapsed) / qreal(duration_.count()), 0.0, 1.0);
    // Stopped before the signals, so listeners already see the run as ended and can start it
    // again.
    if (progress_ >= 1) timer_->stop();
    emit changed();
    if (progress_ >= 1) emit finished();
}
