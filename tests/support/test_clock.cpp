/*
 * Simulates time for tests: the clock holds one millisecond count, and timers join its list when
 * built and leave it when destroyed. Arming a timer stores an absolute due time and a serial
 * number from the clock's counter. advance() then picks the earliest due timer, moves time to it,
 * fires it and drains the event queue, until none is due by the target. Whichever of clock and
 * timer dies first clears its link to the other.
 */
#include "support/test_clock.h"

#include <QCoreApplication>

#include <algorithm>

TestClock::TestClock() : nowMs_(QDateTime::fromString(QStringLiteral("2025-03-01T12:00:00Z"), Qt::ISODate).toMSecsSinceEpoch()) {
    Clock::setCurrent(this);
}

TestClock::~TestClock() {
    for (auto* timer : timers_) timer->clock_ = nullptr;
    if (&Clock::current() == this) Clock::setCurrent(nullptr);
}

ClockTimer* TestClock::createTimer(QObject* parent) { return new TestTimer(*this, parent); }

int TestClock::activeTimers() const {
    int count = 0;
    for (auto* timer : timers_) count += timer->active_ ? 1 : 0;
    return count;
}

bool TestClock::firesIn(std::chrono::milliseconds in) const {
    return std::any_of(timers_.begin(), timers_.end(),
                       [&](const TestTimer* timer) { return timer->active_ && timer->due_ - nowMs_ == in.count(); });
}

void TestClock::advance(std::chrono::milliseconds by) {
    const qint64 target = nowMs_ + std::max<qint64>(0, by.count());
    for (;;) {
        TestTimer* next = nullptr;
        for (auto* timer : timers_) {
            if (!timer->active_ || timer->due_ > target) continue;
            if (!next || timer->due_ < next->due_ || (timer->due_ == next->due_ && timer->armed_ < next->armed_))
                next = timer;
        }
        if (!next) break;
        nowMs_ = std::max(nowMs_, next->due_);
        // The timer is disarmed or armed anew before the signal goes out, so a slot that calls
        // start() or stop() has the last word.
        if (next->isSingleShot()) {
            next->active_ = false;
        } else {
            // With an interval of 0, adding nothing would keep the timer due at the same moment
            // and the loop would never end.
            next->due_ += std::max<qint64>(1, next->interval_);
            next->armed_ = ++armCount_;
        }
        emit next->timeout();
        settle();
    }
    nowMs_ = target;
    settle();
}

// Work resumed by a tick can post further events (a future's watcher, a queued signal):
// a few passes let such chains finish before the next tick.
void TestClock::settle() {
    for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents();
}

TestTimer::TestTimer(TestClock& clock, QObject* parent) : ClockTimer(parent), clock_(&clock) {
    clock.timers_.append(this);
}

TestTimer::~TestTimer() {
    if (clock_) clock_->timers_.removeOne(this);
}

void TestTimer::start(std::chrono::milliseconds interval) {
    if (!clock_) return;
    interval_ = interval.count();
    due_ = clock_->nowMs_ + std::max<qint64>(0, interval_);
    armed_ = ++clock_->armCount_;
    active_ = true;
}
