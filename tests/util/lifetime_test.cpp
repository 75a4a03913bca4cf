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
