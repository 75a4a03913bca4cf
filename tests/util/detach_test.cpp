#include "util/detach.h"

#include "util/cancellation.h"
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

namespace {

struct Ended final : CancellableFailure {
    explicit Ended(bool cancelled) : cancelled_(cancelled) {}
    bool isCancelled() const override { return cancelled_; }
    const char* what() const noexcept override { return "ended"; }
    bool cancelled_;
};

QCoro::Task<> endLater(TestClock& clock, bool cancelled) {
    co_await clock.sleep(10ms);
    throw Ended(cancelled);
}

}  // namespace

TEST(Detach, LeavesTheEndOfCancelledWorkOutOfTheLog) {
    const struct {
        bool cancelled;
        QStringList expected;
    } cases[] = {{true, {}}, {false, {QStringLiteral("files[list]: failed (ended)")}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cancelled);
        TestClock clock;
        test::LogCapture log;
        detach(endLater(clock, c.cancelled), QStringLiteral("files[list]"));
        clock.advance(10ms);
        EXPECT_EQ(log.lines(), c.expected);
        EXPECT_EQ(isCancellation(std::make_exception_ptr(Ended(c.cancelled))), c.cancelled);
    }
}
