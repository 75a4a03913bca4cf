#pragma once

#include "util/clock.h"

#include <QList>

#include <chrono>

class TestTimer;

// A clock that moves only when the test advances it. Timers fire in order of their due
// time (ties in order of arming), with queued events processed after each one, so that
// coroutines resumed by a tick run before the next.
class TestClock final : public Clock {
public:
    // Starts at 2025-03-01T12:00:00Z and installs itself as the process's clock.
    TestClock();
    ~TestClock() override;

    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(nowMs_); }
    // Moves with now(), so an interval lasts as long as the test advanced the clock meanwhile.
    std::chrono::nanoseconds steady() const override { return std::chrono::milliseconds(nowMs_); }
    ClockTimer* createTimer(QObject* parent = nullptr) override;

    void setNow(const QDateTime& time) { nowMs_ = time.toMSecsSinceEpoch(); }
    void advance(std::chrono::milliseconds by);
    int activeTimers() const;
    // Whether a running timer fires exactly `in` from now: tells one wait from the others.
    bool firesIn(std::chrono::milliseconds in) const;

private:
    friend class TestTimer;
    static void settle();
    qint64 nowMs_;
    quint64 armCount_ = 0;
    QList<TestTimer*> timers_;
};

class TestTimer final : public ClockTimer {
public:
    TestTimer(TestClock& clock, QObject* parent);
    ~TestTimer() override;

    void start(std::chrono::milliseconds interval) override;
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

private:
    friend class TestClock;
    TestClock* clock_;
    qint64 interval_ = 0;
    qint64 due_ = 0;
    quint64 armed_ = 0;
    bool active_ = false;
};
