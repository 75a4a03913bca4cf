/*
 * Gives a ScreenAction work whose end the test decides, and checks when the action is busy, which
 * of its two steps runs and whether a failure reaches the log. held() turns a SharedCompletion
 * into the work, and start() hands that work over with steps that record into a shared Seen. The
 * test then completes or fails the completion and turns the event loop until the outcome shows.
 * Rules given to the constructor change how long the action stays busy and which failures it
 * passes over.
 */
#include "state/screen_action.h"

#include "records/wire_rules.h"
#include "state/app_state.h"
#include "util/shared_completion.h"

#include "support/log_capture.h"
#include "support/run_task.h"

#include <QFuture>
#include <qcoro/qcorofuture.h>
#include <gtest/gtest.h>

#include <memory>

using namespace test;

// Named: the unity build joins this file with others that have names of their own.
namespace screen_action {

// The area the actions log under. The tests search the captured log for this text, mostly followed
// by ": failed (", to tell an action's own lines from others.
const QString area = QStringLiteral("test[action]");

// Work that waits until the test settles it.
QCoro::Task<int> held(std::shared_ptr<SharedCompletion<int>> answer) {
    // The completion came in by value, so this coroutine's frame keeps it alive for the whole
    // wait, even when the lambda that made the task is gone.
    QFuture<int> settled = answer->future();
    co_return co_await settled;
}

// What the steps of one action saw.
struct Seen {
    std::optional<int> done;
    std::optional<ActionFailure> failed;
    // Starts as true so that a check for "not busy in the step" cannot pass unless a step really
    // ran and wrote it.
    bool busyInStep = true;
};

// The steps share ownership of `seen` but hold `action` by reference, so they may run only while
// the action exists. The test that destroys its action early passes steps of its own that do not
// touch it.
void start(ScreenAction& action, std::shared_ptr<SharedCompletion<int>> answer, std::shared_ptr<Seen> seen,
           QString fallback = plainFailureText()) {
    action.start([answer] { return held(answer); },
                 [&action, seen](int value) {
                     seen->done = value;
                     seen->busyInStep = action.busy();
                 },
                 [&action, seen](const ActionFailure& failure) {
                     seen->failed = failure;
                     seen->busyInStep = action.busy();
                 },
                 std::move(fallback));
}

TEST(ScreenAction, BusyUntilTheWorkEndsThenTheOutcomeWorded) {
    struct Case {
        const char* name;
        std::exception_ptr failure;   // none: the work answers 7
        const char* fallback;         // none: the default
        const char* message;          // none: done
        bool refusal;
        bool logged;
    };
    const Case cases[] = {
        {"success", {}, nullptr, nullptr, false, false},
        {"a refusal", std::make_exception_ptr(ApiException(QStringLiteral("ticket_closed"), QStringLiteral("Closed."), false, 409)),
         nullptr, "Closed.", true, false},
        {"an unreadable answer", std::make_exception_ptr(DecodingFault(QStringLiteral("id is not a text"))), nullptr,
         "Something went wrong.", false, true},
        {"an unreadable answer with the screen's words", std::make_exception_ptr(DecodingFault(QStringLiteral("id"))),
         "Nothing was saved.", "Nothing was saved.", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ScreenAction action(area);
        auto answer = std::make_shared<SharedCompletion<int>>();
        auto seen = std::make_shared<Seen>();
        EXPECT_FALSE(action.busy());
        start(action, answer, seen, c.fallback ? QString::fromUtf8(c.fallback) : plainFailureText());
        EXPECT_TRUE(action.busy());
        // Turning the loop must change nothing here: the work still waits for its completion, so
        // the action stays busy and neither step has run.
        drainEvents();
        EXPECT_TRUE(action.busy());
        EXPECT_FALSE(seen->done || seen->failed);

        if (c.failure) answer->fail(c.failure);
        else answer->complete(7);
        ASSERT_TRUE(waitUntil([&] { return seen->done || seen->failed; }));
        EXPECT_FALSE(action.busy());
        // Without rules, busy ends before the step is called, so a step already sees the action as
        // free.
        EXPECT_FALSE(seen->busyInStep);
        if (!c.message) {
            EXPECT_EQ(seen->done, 7);
            EXPECT_FALSE(seen->failed);
        } else {
            ASSERT_TRUE(seen->failed);
            EXPECT_FALSE(seen->done);
            EXPECT_EQ(seen->failed->message, QString::fromUtf8(c.message));
            EXPECT_EQ(seen->failed->refusal.has_value(), c.refusal);
            if (c.refusal) EXPECT_TRUE(seen->failed->refusal->isTicketClosed());
        }
        // A refusal is worded for the screen but leaves no log line. An answer that could not be
        // read leaves one, whether the screen gave its own words or not.
        EXPECT_EQ(log.contains(area + QStringLiteral(": failed (")), c.logged);
    }
}

TEST(ScreenAction, RunsBesideOneRunningAndStaysBusyUntilBothEnd) {
    ScreenAction action(area);
    auto first = std::make_shared<SharedCompletion<int>>();
    auto second = std::make_shared<SharedCompletion<int>>();
    auto seenFirst = std::make_shared<Seen>();
    auto seenSecond = std::make_shared<Seen>();
    start(action, first, seenFirst);
    start(action, second, seenSecond);
    first->complete(1);
    // Only the first work has ended. Its step runs at once and does not wait for the second, yet
    // it still sees the action busy because of that second work.
    ASSERT_TRUE(waitUntil([&] { return seenFirst->done.has_value(); }));
    EXPECT_TRUE(action.busy());
    EXPECT_TRUE(seenFirst->busyInStep);
    second->fail(std::make_exception_ptr(ApiException::network()));
    ASSERT_TRUE(waitUntil([&] { return seenSecond->failed.has_value(); }));
    EXPECT_FALSE(action.busy());
    // A network failure carries its own message, which is shown in place of the fallback text.
    EXPECT_EQ(seenSecond->failed->message, ApiException::network().message());
}

TEST(ScreenAction, NothingRunsOnceItsOwnerIsGoneButAFaultIsStillLogged) {
    struct Case {
        const char* name;
        std::exception_ptr failure;
        bool logged;
    };
    const Case cases[] = {
        {"success", {}, false},
        {"a refusal", std::make_exception_ptr(ApiException::cancelled()), false},
        {"a fault", std::make_exception_ptr(std::runtime_error("torn answer")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        auto answer = std::make_shared<SharedCompletion<int>>();
        bool stepRan = false;
        auto action = std::make_unique<ScreenAction>(area);
        action->start([answer] { return held(answer); }, [&](int) { stepRan = true; },
                      [&](const ActionFailure&) { stepRan = true; });
        // Destroys the action while its work is still waiting. The work goes on without it: the
        // completion settled below must reach neither step, though a fault must still be logged.
        action.reset();
        if (c.failure) answer->fail(c.failure);
        else answer->complete(7);
        // The work's end is seen through the log for a fault, and through the loop's turns otherwise.
        if (c.logged) EXPECT_TRUE(waitUntil([&] { return log.contains(area + QStringLiteral(": failed (torn answer)")); }));
        drainEvents();
        EXPECT_FALSE(stepRan);
        // Looks for the area alone, not for ": failed (", so in the quiet cases a line of any
        // wording under this area would fail the test.
        EXPECT_EQ(log.contains(area), c.logged);
    }
}

// The work throws before it ever waits, so it has ended by the time start() returns. The loop is
// not turned before the checks: busy must already be false and the failure worded.
TEST(ScreenAction, WorkThatEndsAtOnceIsWordedToo) {
    ScreenAction action(area);
    std::optional<QString> worded;
    // The co_return is not reached, but it makes the lambda a coroutine. The exception is
    // therefore kept in the returned task instead of leaving the call itself.
    action.start([]() -> QCoro::Task<> { throw ApiException::network(); co_return; }, [] {},
                 [&](const ActionFailure& failure) { worded = failure.message; });
    EXPECT_FALSE(action.busy());
    EXPECT_EQ(worded, ApiException::network().message());
}

TEST(ScreenAction, ItsRulesKeepItBusyAfterASuccessAndPassOverADisposedState) {
    struct Case {
        const char* name;
        ScreenAction::Rules rules;
        std::exception_ptr failure;   // none: the work answers 7
        bool busyAfter;
        bool stepRan;
        bool logged;
    };
    const auto disposed = std::make_exception_ptr(StateDisposed());
    const auto refusal = std::make_exception_ptr(ApiException::network());
    const auto cancelled = std::make_exception_ptr(ApiException::cancelled());
    // The same StateDisposed is tried twice. With quietWhenDisposed it runs no step and logs
    // nothing; without the rule it counts as a fault, so the failure step runs and a line is
    // logged. A cancellation is passed over without any rule.
    const Case cases[] = {
        {"busy after a success", {.busyAfterSuccess = true}, {}, true, true, false},
        {"not busy after a failure", {.busyAfterSuccess = true}, refusal, false, true, false},
        {"a disposed state passed over", {.quietWhenDisposed = true}, disposed, false, false, false},
        {"a refusal still worded", {.quietWhenDisposed = true}, refusal, false, true, false},
        {"a disposed state as a fault", {}, disposed, false, true, true},
        // The screen cancelled it itself: there is nothing to tell.
        {"a cancellation passed over", {}, cancelled, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ScreenAction action(area, c.rules);
        auto answer = std::make_shared<SharedCompletion<int>>();
        auto seen = std::make_shared<Seen>();
        start(action, answer, seen);
        if (c.failure) answer->fail(c.failure);
        else answer->complete(7);
        // Neither sign is enough alone: under busyAfterSuccess busy does not fall, so a success
        // shows through its step, while a failure that is passed over runs no step and shows only
        // through busy.
        ASSERT_TRUE(waitUntil([&] { return !action.busy() || seen->done; }));
        // Gives a step that should have been passed over the chance to run before the checks.
        drainEvents();
        EXPECT_EQ(action.busy(), c.busyAfter);
        EXPECT_EQ(seen->done || seen->failed, c.stepRan);
        // The one case that succeeds here has busyAfterSuccess, so its step must see the action
        // still busy.
        if (seen->done) EXPECT_TRUE(seen->busyInStep);
        if (seen->failed) EXPECT_FALSE(seen->busyInStep);
        EXPECT_EQ(log.contains(area + QStringLiteral(": failed (")), c.logged);
    }
}

}  // namespace screen_action
