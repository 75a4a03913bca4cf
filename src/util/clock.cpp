#include "util/clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <memory>

namespace {

class SystemTimer final : public ClockTimer {
public:
    explicit SystemTimer(QObject* parent) : ClockTimer(parent) {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, &ClockTimer::timeout);
    }
    void start(std::chrono::milliseconds interval) override {
        timer_.setSingleShot(singleShot_);
        timer_.start(interval);
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

QSet<ClockTimer*>& sleeping() {
    static QSet<ClockTimer*> timers;
    return timers;
}

Clock*& installed() {
    static Clock* clock = nullptr;
    return clock;
}

}  // namespace

ClockTimer* SystemClock::createTimer(QObject* parent) { return new SystemTimer(parent); }

Clock& Clock::current() {
    static SystemClock system;
    Clock* clock = installed();
    return clock ? *clock : system;
}

void Clock::setCurrent(Clock* clock) { installed() = clock; }

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay) {
    std::unique_ptr<ClockTimer> timer(createTimer());
    timer->setSingleShot(true);
    sleeping().insert(timer.get());
    const auto forget = qScopeGuard([held = timer.get()] { sleeping().remove(held); });
    timer->start(delay);
    co_await qCoro(timer.get(), &ClockTimer::timeout);
}

void Clock::endSleeps() {
    // A woken coroutine may end other sleeps (its own chain) or start new ones: only those
    // still waiting from the list taken now are woken.
    const QList<ClockTimer*> waiting = sleeping().values();
    for (ClockTimer* timer : waiting) {
        if (!sleeping().contains(timer)) continue;
        timer->stop();
        emit timer->timeout();
    }
}

void Clock::singleShot(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn) {
    // Without a context the application holds the timer, so one still pending at exit is
    // deleted with it rather than left behind with whatever its function holds.
    ClockTimer* timer = createTimer(context ? context : QCoreApplication::instance());
    timer->setSingleShot(true);
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    QObject::connect(timer, &ClockTimer::timeout, timer, [timer, guard, hasContext, fn = std::move(fn)] {
        timer->deleteLater();
        if (hasContext && !guard) return;
        fn();
    });
    timer->start(delay);
}
