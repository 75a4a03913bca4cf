#pragma once

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <memory>
#include <type_traits>

// What waiters of a shared completion see when it is dropped before it settled.
class AbandonedWork : public std::runtime_error {
public:
    AbandonedWork() : std::runtime_error("the work was abandoned before it finished") {}
};

// One result handed to any number of awaiters. A QCoro::Task can be awaited once and gives
// its result to the first awaiter only; this one resumes every waiter with the value or
// the error.
template <typename T>
class SharedCompletion {
public:
    SharedCompletion() {
        promise_.start();
        future_ = promise_.future();
    }
    // Waiters never resume with a value that was never set: dropping an unsettled
    // completion fails them.
    ~SharedCompletion() { fail(std::make_exception_ptr(AbandonedWork())); }
    SharedCompletion(const SharedCompletion&) = delete;
    SharedCompletion& operator=(const SharedCompletion&) = delete;

    template <typename U = T>
        requires(!std::is_void_v<U>)
    void complete(U value) {
        if (finished_) return;
        finished_ = true;
        promise_.addResult(std::move(value));
        promise_.finish();
    }
    void complete()
        requires std::is_void_v<T>
    {
        if (finished_) return;
        finished_ = true;
        promise_.finish();
    }
    void fail(std::exception_ptr error) {
        if (finished_) return;
        finished_ = true;
        promise_.setException(error);
        promise_.finish();
    }
    bool isFinished() const { return finished_; }

    // Each waiter holds its own copy of the future, so the completion may be dropped
    // (even from inside the work that completes it) while waiters resume.
    QFuture<T> future() const { return future_; }

private:
    QPromise<T> promise_;
    QFuture<T> future_;
    bool finished_ = false;
};

// At most one piece of work in flight; callers that arrive meanwhile share its outcome.
template <typename T>
class SingleFlight {
public:
    bool running() const { return *slot_ != nullptr; }

    QCoro::Task<T> run(std::function<QCoro::Task<T>()> work) {
        QFuture<T> future;
        if (*slot_) {
            future = (*slot_)->future();
        } else {
            auto completion = std::make_shared<SharedCompletion<T>>();
            *slot_ = completion;
            future = completion->future();
            [[maybe_unused]] auto running = drive(std::move(work), completion, slot_);
        }
        co_return co_await future;
    }

private:
    using Slot = std::shared_ptr<SharedCompletion<T>>;

    // Runs the work and settles the shared completion. The in-flight marker is cleared
    // first, so a waiter resuming with the outcome can start the next run; the slot is
    // held weakly because the owner may be gone by the time the work ends.
    static QCoro::Task<> drive(std::function<QCoro::Task<T>()> work, Slot completion,
                               std::weak_ptr<Slot> slot) {
        auto clear = [&] {
            if (auto held = slot.lock(); held && *held == completion) held->reset();
        };
        try {
            if constexpr (std::is_void_v<T>) {
                co_await work();
                clear();
                completion->complete();
            } else {
                auto value = co_await work();
                clear();
                completion->complete(std::move(value));
            }
        } catch (...) {
            clear();
            completion->fail(std::current_exception());
        }
    }

    std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
};
