#include "util/detach.h"

#include "support/log_capture.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> failLater(TestClock& clock) {
    co_await clock.sleep(10ms);
    throw std::runtime_error("boom");
}

QCoro::Task<> finishLater(TestClock& clock, bool& done) {
    co_await clock.sleep(10ms);
    done = true;
}

}  // namespace

TEST(Detach, LogsAnExceptionInsteadOfEndingTheProcess) {
    TestClock clock;
    test::LogCapture log;
    detach(failLater(clock), QStringLiteral("viewer[ticket]"));
    clock.advance(10ms);
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("viewer[ticket]: failed (boom)")});
}

TEST(Detach, RunsTheTaskToItsEndWithoutAnAwaiter) {
    TestClock clock;
    test::LogCapture log;
    bool done = false;
    detach(finishLater(clock, done), QStringLiteral("area"));
    EXPECT_FALSE(done);
    clock.advance(10ms);
    EXPECT_TRUE(done);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(Detach, NamesAnExceptionThatIsNotAStandardOne) {
    test::LogCapture log;
    auto thrower = []() -> QCoro::Task<> {
        throw 42;
        co_return;
    };
    detach(thrower(), QStringLiteral("odd"));
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("odd: failed (unknown error)")});
}
