#include "util/clock.h"

#include "support/run_task.h"
#include "support/test_clock.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(TestClockTimers, FireInDueOrderAndRepeat) {
    TestClock clock;
    QStringList fired;
    std::unique_ptr<ClockTimer> slow(clock.createTimer());
    std::unique_ptr<ClockTimer> fast(clock.createTimer());
    slow->setSingleShot(true);
    QObject::connect(slow.get(), &ClockTimer::timeout, [&] { fired << QStringLiteral("slow@%1").arg(clock.nowMs() % 100000); });
    QObject::connect(fast.get(), &ClockTimer::timeout, [&] { fired << QStringLiteral("fast@%1").arg(clock.nowMs() % 100000); });
    slow->start(2500ms);
    fast->start(1000ms);

    clock.advance(3000ms);

    EXPECT_EQ(fired, (QStringList{"fast@1000", "fast@2000", "slow@2500", "fast@3000"}));
    EXPECT_FALSE(slow->isActive());
    EXPECT_TRUE(fast->isActive());
}

TEST(TestClockTimers, StoppedTimerStaysQuiet) {
    TestClock clock;
    int ticks = 0;
    std::unique_ptr<ClockTimer> timer(clock.createTimer());
    QObject::connect(timer.get(), &ClockTimer::timeout, [&] { ++ticks; });
    timer->start(100ms);
    clock.advance(250ms);
    timer->stop();
    clock.advance(1000ms);
    EXPECT_EQ(ticks, 2);
}

TEST(ClockSleep, ResumesWhenTheClockPassesTheDelay) {
    TestClock clock;
    bool woke = false;
    auto sleeper = [&]() -> QCoro::Task<> {
        co_await clock.sleep(5s);
        woke = true;
    };
    auto task = sleeper();
    clock.advance(4999ms);
    EXPECT_FALSE(woke);
    clock.advance(1ms);
    EXPECT_TRUE(woke);
}

TEST(ClockSingleShot, SkipsCallbackWhenContextIsGone) {
    TestClock clock;
    int calls = 0;
    auto* context = new QObject;
    clock.singleShot(10ms, context, [&] { ++calls; });
    clock.singleShot(10ms, nullptr, [&] { ++calls; });
    delete context;
    clock.advance(20ms);
    EXPECT_EQ(calls, 1);
}

TEST(SystemClockTimer, TicksOnTheEventLoop) {
    SystemClock clock;
    bool woke = false;
    auto sleeper = [&]() -> QCoro::Task<> {
        co_await clock.sleep(1ms);
        woke = true;
    };
    test::run(sleeper());
    EXPECT_TRUE(woke);
}

TEST(ClockSleep, EndSleepsWakesEverySleeperOfAnyClockOnce) {
    SystemClock system;
    TestClock test;
    QStringList woke;
    auto sleeper = [&woke](Clock& clock, QString name, std::chrono::milliseconds delay) -> QCoro::Task<> {
        co_await clock.sleep(delay);
        woke << name;
    };
    auto hour = sleeper(system, QStringLiteral("system"), std::chrono::hours(1));
    auto day = sleeper(test, QStringLiteral("test"), std::chrono::hours(24));

    Clock::endSleeps();
    QCoreApplication::sendPostedEvents();   // a signal resumes its awaiter on the next turn
    woke.sort();                            // a set's order
    EXPECT_EQ(woke, (QStringList{"system", "test"}));

    // Ended sleeps are gone: a second call and the test clock's time wake nothing again.
    Clock::endSleeps();
    test.advance(std::chrono::hours(25));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(woke.size(), 2);
}
