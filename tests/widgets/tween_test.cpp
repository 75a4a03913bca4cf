/*
 * Checks that a tween runs from its current value to a target, or jumps there when motion is
 * reduced, and that tests can pin the reduced-motion answer.
 */
#include "widgets/tween.h"

#include "animation_seek.h"
#include "widget_fixtures.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(ReducedMotion, TestsPinTheAnswerOverThePlatformsSource) {
    EXPECT_FALSE(ReducedMotion::enabled());   // no source: motion is allowed
    ReducedMotion::setSource([] { return true; });
    EXPECT_TRUE(ReducedMotion::enabled());
    {
        ReducedMotionGuard pinned(false);
        EXPECT_FALSE(ReducedMotion::enabled());
    }
    // With the pin gone the source answers again. It is process-wide too, so it is cleared below
    // for later tests.
    EXPECT_TRUE(ReducedMotion::enabled());
    ReducedMotion::setSource({});
    EXPECT_FALSE(ReducedMotion::enabled());
}

TEST(Tween, MovesOverItsDurationOrJumpsWhenMotionIsReduced) {
    QObject owner;
    auto* tween = new Tween(0, 200ms, QEasingCurve::Linear, &owner);
    int changes = 0;
    QObject::connect(tween, &Tween::changed, [&] { ++changes; });

    tween->animateTo(1);
    EXPECT_TRUE(tween->isRunning());
    EXPECT_EQ(tween->target(), 1);
    seekAnimations(&owner, 50ms);
    EXPECT_DOUBLE_EQ(tween->value(), 0.25);
    tween->animateTo(1);   // already on its way: the run goes on from where it is
    // Seeks count from the start of the run: 100 of 200 ms gives 0.5, while a restarted run would
    // be elsewhere.
    seekAnimations(&owner, 100ms);
    EXPECT_DOUBLE_EQ(tween->value(), 0.5);
    // A new target starts from the current value.
    tween->animateTo(0);
    seekAnimations(&owner, 100ms);
    // Halfway from 0.5 to 0, as the new run again takes the full 200 ms.
    EXPECT_DOUBLE_EQ(tween->value(), 0.25);
    seekAnimations(&owner, 200ms);
    EXPECT_DOUBLE_EQ(tween->value(), 0);
    EXPECT_FALSE(tween->isRunning());
    EXPECT_GT(changes, 0);

    tween->animateTo(1, false);   // nobody watching
    EXPECT_EQ(tween->value(), 1);
    EXPECT_FALSE(tween->isRunning());

    ReducedMotionGuard reduced(true);
    changes = 0;
    tween->animateTo(0);
    EXPECT_EQ(tween->value(), 0);
    EXPECT_FALSE(tween->isRunning());
    // A jump still reports its change, exactly once.
    EXPECT_EQ(changes, 1);
}
