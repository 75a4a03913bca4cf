#pragma once

#include "util/clock.h"
#include "util/shared_completion.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace detail {

template <typename T>
using Bounded = std::conditional_t<std::is_void_v<T>, bool, T>;

template <typename T>
QCoro::Task<> settleBounded(QCoro::Task<T> task, std::shared_ptr<SharedCompletion<std::optional<Bounded<T>>>> done) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            done->complete(std::optional<bool>(true));
        } else {
            done->complete(std::optional<T>(co_await std::move(task)));
        }
    } catch (...) {
        done->fail(std::current_exception());
    }
}

}  // namespace detail

// Waits for `task` at most `limit` by the clock: its value (true for a void task), or none
// when the time ran out first. A failure within the time passes on; the task is never
// cancelled, it runs on unheard and whatever it throws later is dropped.
template <typename T>
QCoro::Task<std::optional<detail::Bounded<T>>> withinTime(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    using Value = std::optional<detail::Bounded<T>>;
    auto done = std::make_shared<SharedCompletion<Value>>();
    std::unique_ptr<ClockTimer> timer(Clock::current().createTimer());
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &ClockTimer::timeout, timer.get(), [done] { done->complete(Value()); });
    timer->start(limit);
    [[maybe_unused]] auto running = detail::settleBounded(std::move(task), done);
    QFuture<Value> outcome = done->future();
    Value value = co_await outcome;
    co_return value;
}
