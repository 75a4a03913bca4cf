#include "util/lifetime.h"

#include "support/log_capture.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> answerAfterAWait(TestClock& clock, int answer) {
    co_await clock.sleep(10ms);
    co_return answer;
}

QCoro::Task<> failAfterAWait(TestClock& clock) {
    co_await clock.sleep(10ms);
    throw std::runtime_error("boom");
}

}  // namespace

TEST(Lifetime, AGuardedCallbackRunsOnlyWhileItsOwnerLives) {
    int sum = 0;
    auto owner = std::make_unique<Lifetime>();
    auto add = owner->guard([&sum](int n) { sum += n; });
    add(2);
    owner.reset();
    add(3);
    EXPECT_EQ(sum, 2);
}

TEST(Lifetime, WorkItStartedGoesOnWithItsOwnerAndStopsWithoutIt) {
    struct Case {
        const char* name;
        bool ownerGoes;
        std::optional<int> expected;
    };
    const Case cases[] = {{"owner stays", false, 7}, {"owner goes", true, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClock clock;
        test::LogCapture log;
        std::optional<int> seen;
        auto owner = std::make_unique<Lifetime>();
        owner->start(answerAfterAWait(clock, 7), QStringLiteral("area"), [&seen](int answer) { seen = answer; });
        EXPECT_FALSE(seen);
        if (c.ownerGoes) owner.reset();
        clock.advance(10ms);
        EXPECT_EQ(seen, c.expected);
        EXPECT_TRUE(log.lines().isEmpty());
    }
}

TEST(Lifetime, AFailureIsLoggedEvenWhenTheOwnerHasGone) {
    TestClock clock;
    test::LogCapture log;
    bool followed = false;
    auto owner = std::make_unique<Lifetime>();
    owner->start(failAfterAWait(clock), QStringLiteral("files[list]"), [&followed] { followed = true; });
    owner.reset();
    clock.advance(10ms);
    EXPECT_FALSE(followed);
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("files[list]: failed (boom)")});
}

TEST(Lifetime, TheRequestsItHandedACancellationToAreAbortedWhenTheOwnerGoes) {
    auto owner = std::make_unique<Lifetime>();
    const std::shared_ptr<Cancellation> inFlight = owner->cancellation();
    const std::shared_ptr<Cancellation> done = owner->cancellation();
    int aborted = 0;
    inFlight->abortInFlight = [&aborted] { ++aborted; };
    EXPECT_FALSE(inFlight->isCancelled());
    EXPECT_EQ(aborted, 0);

    owner.reset();

    EXPECT_TRUE(inFlight->isCancelled());
    EXPECT_TRUE(done->isCancelled());
    EXPECT_EQ(aborted, 1);
    EXPECT_FALSE(inFlight->abortInFlight);
}

TEST(Lifetime, TheNextRequestOfAKindCancelsOnlyTheOneItSupersedes) {
    Lifetime owner;
    std::shared_ptr<Cancellation> latest;
    const std::shared_ptr<Cancellation> other = owner.cancellation();
    const std::shared_ptr<Cancellation> first = owner.supersede(latest);
    const std::shared_ptr<Cancellation> second = owner.supersede(latest);
    EXPECT_TRUE(first->isCancelled());
    EXPECT_FALSE(second->isCancelled());
    EXPECT_FALSE(other->isCancelled());
    EXPECT_EQ(latest, second);
}
