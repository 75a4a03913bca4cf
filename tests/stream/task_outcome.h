#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace stream_test {

// A task left running while the test goes on, and how it ended.
template <typename T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <>
struct Outcome<void> {
    bool done = false;
    std::exception_ptr error;
};

namespace detail {
template <typename T>
QCoro::Task<> track(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            out->value = co_await std::move(task);
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}
}  // namespace detail

template <typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T>&& task) {
    auto outcome = std::make_shared<Outcome<T>>();
    // A dropped QCoro task keeps running to its end.
    [[maybe_unused]] auto running = detail::track(std::move(task), outcome);
    return outcome;
}

}  // namespace stream_test
