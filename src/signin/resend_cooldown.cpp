/*
 * Counts whole seconds down on a clock timer: start announces the full wait at once, each tick
 * takes one off, and the tick that reaches 0 stops the timer before announcing it.
 */
#include "signin/resend_cooldown.h"

#include "util/clock.h"

#include <algorithm>

ResendCooldown::ResendCooldown(QObject* parent) : QObject(parent), timer_(Clock::current().createTimer(this)) {
    connect(timer_, &ClockTimer::timeout, this, &ResendCooldown::ticked);
}

void ResendCooldown::start() {
    timer_->stop();
    left_ = seconds;
    timer_->start(tick);
    emit changed();
}

void ResendCooldown::stop() {
    timer_->stop();
    if (left_ == 0) return;
    left_ = 0;
    emit changed();
}

void ResendCooldown::ticked() {
    left_ = std::max(0, left_ - 1);
    if (left_ == 0) timer_->stop();
    emit changed();
}
