/*
 * Checks a timed run on a hand-advanced clock: its progress goes from 0 to 1, it signals its end
 * once, and it can be started again.
 */
#include "widgets/clock_run.h"

#include "support/test_clock.h"
#include "widgets/widget_fixtures.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(ClockRun, RunsOnTheClockAndFinishesOnce) {
    TestClock clock;
    ReducedMotionGuard motion(false);
    QObject owner;
    ClockRun run(200ms, &owner);
    int finished = 0;
    QObject::connect(&run, &ClockRun::finished, [&] { ++finished; });
    EXPECT_EQ(run.progress(), 1);   // at rest before it starts
    run.start();
    EXPECT_EQ(run.progress(), 0);
    EXPECT_TRUE(run.isRunning());
    clock.advance(96ms);
    // 96 ms of 200 ms is 0.48; the tolerance allows for progress that moves in frames.
    EXPECT_NEAR(run.progress(), 0.48, 0.01);
    clock.advance(200ms);
    EXPECT_EQ(run.progress(), 1);
    EXPECT_FALSE(run.isRunning());
    // Time passing after the end must not signal it again.
    clock.advance(200ms);
    EXPECT_EQ(finished, 1);

    run.start();   // again from the start
    EXPECT_EQ(run.progress(), 0);
    EXPECT_TRUE(run.isRunning());
}

TEST(ClockRun, ReducedMotionEndsAtOnce) {
    TestClock clock;
    ReducedMotionGuard motion(true);
    ClockRun run(200ms, nullptr);
    int finished = 0;
    QObject::connect(&run, &ClockRun::finished, [&] { ++finished; });
    // With reduced motion the run ends inside start(), without the clock moving.
    run.start();
    EXPECT_EQ(run.progress(), 1);
    EXPECT_FALSE(run.isRunning());
    EXPECT_EQ(finished, 1);
}

}  // namespace
