#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <utility>

namespace detail {
void logDetachedFailure(const QString& area, std::exception_ptr error);

template <typename T>
QCoro::Task<> runDetached(QCoro::Task<T> task, QString area) {
    try {
        co_await std::move(task);
    } catch (...) {
        logDetachedFailure(area, std::current_exception());
    }
}
}  // namespace detail

// Runs `task` to its end without an awaiter. Whatever it throws is logged under `area`
// ("viewer[ticket]: …"), save the end of work its owner cancelled, and goes no further: an
// exception escaping a slot ends the process, and one left in an unawaited task would be lost
// without a word.
template <typename T>
void detach(QCoro::Task<T>&& task, const QString& area) {
    // A QCoro task dropped before its end keeps its frame until it finishes.
    [[maybe_unused]] auto running = detail::runDetached(std::move(task), area);
}

// Awaits `task` and lets whatever it throws go: for loads and writes whose failure the caller
// neither shows nor logs, because what it already holds stays right.
template <typename T>
QCoro::Task<> quietly(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// The text of an exception for log lines: what() of a std::exception, else a fixed text.
QString describeException(std::exception_ptr error);
