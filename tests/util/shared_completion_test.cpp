#include "util/shared_completion.h"

#include "support/run_task.h"
#include "support/test_clock.h"

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> await(SharedCompletion<int>& completion) { co_return co_await completion.future(); }

}  // namespace

TEST(SharedCompletion, EveryWaiterResumesWithTheValue) {
    SharedCompletion<int> completion;
    std::vector<int> seen;
    auto waiter = [&]() -> QCoro::Task<> { seen.push_back(co_await await(completion)); };
    auto first = waiter();
    auto second = waiter();
    completion.complete(7);
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<int>{7, 7}));
}

TEST(SharedCompletion, EveryWaiterSeesTheError) {
    SharedCompletion<int> completion;
    int failures = 0;
    auto waiter = [&]() -> QCoro::Task<> {
        try {
            co_await await(completion);
        } catch (const std::runtime_error& e) {
            if (std::string(e.what()) == "refused") ++failures;
        }
    };
    auto first = waiter();
    auto second = waiter();
    completion.fail(std::make_exception_ptr(std::runtime_error("refused")));
    ASSERT_TRUE(test::waitUntil([&] { return failures == 2; }));
}

TEST(SingleFlight, CallersDuringARunShareItsOneOutcome) {
    TestClock clock;
    SingleFlight<int> flight;
    int runs = 0;
    auto work = [&]() -> QCoro::Task<int> {
        ++runs;
        co_await clock.sleep(100ms);
        co_return runs * 10;
    };
    std::vector<int> seen;
    auto caller = [&]() -> QCoro::Task<> { seen.push_back(co_await flight.run(work)); };
    auto a = caller();
    auto b = caller();
    EXPECT_TRUE(flight.running());
    clock.advance(100ms);
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<int>{10, 10}));
    EXPECT_FALSE(flight.running());

    EXPECT_EQ(test::run([&]() -> QCoro::Task<int> {
                  auto next = flight.run(work);
                  clock.advance(100ms);
                  co_return co_await std::move(next);
              }()),
              20);
}

TEST(SingleFlight, AFailureReachesAllCallersAndTheNextRunStartsAfresh) {
    SingleFlight<void> flight;
    int attempts = 0;
    auto failing = [&]() -> QCoro::Task<> {
        ++attempts;
        co_await QCoro::sleepFor(1ms);
        throw std::runtime_error("no");
    };
    int failures = 0;
    auto caller = [&]() -> QCoro::Task<> {
        try {
            co_await flight.run(failing);
        } catch (const std::runtime_error&) {
            ++failures;
        }
    };
    auto a = caller();
    auto b = caller();
    ASSERT_TRUE(test::waitUntil([&] { return failures == 2; }));
    EXPECT_EQ(attempts, 1);
    EXPECT_THROW(test::run(flight.run(failing)), std::runtime_error);
    EXPECT_EQ(attempts, 2);
}

TEST(SingleFlight, OwnerGoneWhileWorkRunsIsHarmless) {
    TestClock clock;
    auto flight = std::make_unique<SingleFlight<int>>();
    auto work = [&]() -> QCoro::Task<int> {
        co_await clock.sleep(10ms);
        co_return 1;
    };
    std::optional<int> seen;
    auto caller = [&]() -> QCoro::Task<> { seen = co_await flight->run(work); };
    auto a = caller();
    flight.reset();
    clock.advance(10ms);
    ASSERT_TRUE(test::waitUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(*seen, 1);
}

TEST(SharedCompletion, DroppedUnsettledFailsItsWaiters) {
    auto completion = std::make_unique<SharedCompletion<int>>();
    auto voidCompletion = std::make_unique<SharedCompletion<void>>();
    const QFuture<int> value = completion->future();
    const QFuture<void> done = voidCompletion->future();
    completion.reset();
    voidCompletion.reset();
    EXPECT_THROW(test::run([](QFuture<int> f) -> QCoro::Task<int> { co_return co_await f; }(value)), AbandonedWork);
    EXPECT_THROW(test::run([](QFuture<void> f) -> QCoro::Task<> { co_await f; }(done)), AbandonedWork);
}
