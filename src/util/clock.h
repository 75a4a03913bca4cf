#pragma once

#include <QDateTime>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

// A timer whose ticks come from a Clock, so tests can advance time instead of sleeping.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    void setSingleShot(bool singleShot) { singleShot_ = singleShot; }
    bool isSingleShot() const { return singleShot_; }

signals:
    void timeout();

protected:
    bool singleShot_ = false;
};

// The one source of "now" and of timers. Everything that reads the time or waits uses it.
class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
    // A reading for timing an interval: only differences mean anything, and it never goes
    // back when the wall clock is set.
    virtual std::chrono::nanoseconds steady() const = 0;

    // A timer owned by `parent` (or by the caller when parent is null).
    virtual ClockTimer* createTimer(QObject* parent = nullptr) = 0;

    // Completes after `delay`, or at `endSleeps`; never fails.
    QCoro::Task<> sleep(std::chrono::milliseconds delay);
    // Completes every sleep of any clock still waiting, at once. For the end of a process: a
    // coroutine left suspended at the exit would never give back what it holds.
    static void endSleeps();

    // Calls `fn` once after `delay`, unless `context` is gone by then.
    void singleShot(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn);

    static Clock& current();
    // Installs a clock for the whole process; null restores the system clock.
    static void setCurrent(Clock* clock);
};

// The real clock: wall time and QTimer.
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::chrono::nanoseconds steady() const override { return std::chrono::steady_clock::now().time_since_epoch(); }
    ClockTimer* createTimer(QObject* parent = nullptr) override;
};
