#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <qcoro/qcorotask.h>
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>
#include <optional>
#include <type_traits>

namespace test {

// A safety net against a test that would hang, never a timing assertion.
inline constexpr std::chrono::seconds hangGuard{60};

// Runs the event loop until `task` ends and gives its result or rethrows its exception.
template <typename T>
T run(QCoro::Task<T> task) {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    // Shared with the body, so a task that ends after the hang guard gave up writes into
    // live memory rather than into this returned frame.
    struct State {
        QEventLoop loop;
        bool done = false;
        std::exception_ptr error;
        std::optional<Value> result;
    };
    auto state = std::make_shared<State>();
    auto body = [](QCoro::Task<T> work, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(work);
                s->result = true;
            } else {
                s->result = co_await std::move(work);
            }
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
        s->loop.quit();
    };
    auto running = body(std::move(task), state);
    if (!state->done) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &state->loop, [&] { state->loop.quit(); });
        guard.start(hangGuard);
        state->loop.exec();
    }
    if (!state->done) {
        ADD_FAILURE() << "task did not finish";
        throw std::runtime_error("task did not finish");
    }
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state->result);
}

// Runs the event loop until `condition` holds; false when the hang guard ran out first.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = hangGuard) {
    QEventLoop loop;
    QTimer poll;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) loop.quit();
    });
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] { loop.quit(); });
    if (condition()) return true;
    poll.start(1);
    guard.start(limit);
    loop.exec();
    return condition();
}

// Lets queued work (signals, resumed coroutines) run.
inline void drainEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Ends the turn for `state` only: what it queued to tell its listeners at the turn's end is told
// now, while nothing else queued (answers, timers) runs.
inline void endTurn(QObject& state) { QCoreApplication::sendPostedEvents(&state, QEvent::MetaCall); }

// Declared before a client, it gives the work that the client's end cut off the turn of the
// loop it resumes on: a suite's last test would otherwise end the process with that work
// still suspended, its frames unfreed.
struct LoopTurnAtEnd {
    LoopTurnAtEnd() = default;
    LoopTurnAtEnd(const LoopTurnAtEnd&) = delete;
    LoopTurnAtEnd& operator=(const LoopTurnAtEnd&) = delete;
    ~LoopTurnAtEnd() { drainEvents(); }
};

}  // namespace test
