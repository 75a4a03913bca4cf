#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// Work run side by side, where every piece is waited for and the first failure to happen
// decides: wrap each started task with watch(), await them all, then rethrow().
// The object must outlive the watched tasks, so keep it in the awaiting frame.
class FirstFailure {
public:
    template <typename T>
    using Outcome = std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>;

    // The task's value (true for a void task), or none when it failed.
    template <typename T>
    QCoro::Task<Outcome<T>> watch(QCoro::Task<T> task) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                co_return true;
            } else {
                co_return co_await std::move(task);
            }
        } catch (...) {
            if (!first_) first_ = std::current_exception();
        }
        co_return std::nullopt;
    }

    explicit operator bool() const { return bool(first_); }
    std::exception_ptr error() const { return first_; }
    void rethrow() const {
        if (first_) std::rethrow_exception(first_);
    }

private:
    std::exception_ptr first_;
};
