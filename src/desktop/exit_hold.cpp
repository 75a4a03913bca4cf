#include "desktop/exit_hold.h"

#include "util/detach.h"
#include "util/shared_completion.h"
#include "util/time_bound.h"

struct ExitHold::Held {
    int pending = 0;
    std::shared_ptr<SharedCompletion<void>> drained;   // while requests are pending
};

namespace {

QCoro::Task<> awaitDrained(QFuture<void> drained) { co_await drained; }

}  // namespace

ExitHold::ExitHold() : held_(std::make_shared<Held>()) {}
ExitHold::~ExitHold() = default;

void ExitHold::hold(QCoro::Task<> request) {
    std::shared_ptr<Held> held = held_;
    if (held->pending++ == 0) held->drained = std::make_shared<SharedCompletion<void>>();
    auto run = [](QCoro::Task<> work, std::shared_ptr<Held> state) -> QCoro::Task<> {
        try {
            co_await std::move(work);
        } catch (...) {
            detail::logDetachedFailure(QStringLiteral("viewer window"), std::current_exception());
        }
        if (--state->pending == 0) std::exchange(state->drained, nullptr)->complete();
    };
    detach(run(std::move(request), std::move(held)), QStringLiteral("viewer window"));
}

int ExitHold::pending() const { return held_->pending; }

QCoro::Task<> ExitHold::settle(std::chrono::milliseconds limit) {
    if (!held_->drained) co_return;
    co_await withinTime(awaitDrained(held_->drained->future()), limit);
}
