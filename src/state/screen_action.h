#pragma once

#include "api/api_exception.h"
#include "util/detach.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// How an action failed: the words for the user, and the service's refusal when it was one, for
// the screen to read its code through the predicates.
struct ActionFailure {
    QString message;
    std::optional<ApiException> refusal;
};

// Runs the actions a screen starts: busy while any runs, a failure worded for the screen, and
// what is not the service's refusal logged under the screen's area. Held as a member of its
// screen: once it is destroyed, the steps of an action still waiting are dropped, so they need no
// guard of their own.
class ScreenAction {
public:
    struct Rules {
        // A success leaves busy() on: the screen closes with it and takes no other action.
        bool busyAfterSuccess = false;
        // The state disposed under the action (signed out meanwhile) ends it without a word:
        // neither done nor failed runs, and nothing is logged.
        bool quietWhenDisposed = false;
    };

    // `area` prefixes the log line of a failure ("support[thread]: failed (…)").
    explicit ScreenAction(QString area) : ScreenAction(std::move(area), Rules{}) {}
    ScreenAction(QString area, Rules rules) : core_(std::make_shared<Core>(Core{std::move(area), rules})) {}
    ScreenAction(const ScreenAction&) = delete;
    ScreenAction& operator=(const ScreenAction&) = delete;

    bool busy() const { return core_->running > 0; }

    // Calls `work()` for a QCoro::Task<T> and, when it ends while this holds, `done(result)` (or
    // `done()` for Task<>) or `failed(ActionFailure)`: busy() is already off when they run. A
    // failure that is not a refusal is worded `fallback`. Runs beside one already running: a
    // screen that takes one at a time asks busy() first. Whatever done or failed throws is logged.
    template <typename Work, typename Done, typename Failed>
    void start(Work work, Done done, Failed failed, QString fallback = plainFailureText()) {
        ++core_->running;
        detach(run(core_, std::move(work), std::move(done), std::move(failed), std::move(fallback)), core_->area);
    }

private:
    struct Core {
        QString area;
        Rules rules;
        int running = 0;
    };

    static bool stateDisposed(std::exception_ptr failure);

    template <typename Work, typename Done, typename Failed>
    static QCoro::Task<> run(std::weak_ptr<Core> held, Work work, Done done, Failed failed, QString fallback) {
        using Result = typename std::invoke_result_t<Work&>::value_type;
        const QString area = held.lock()->area;
        const Rules rules = held.lock()->rules;
        std::exception_ptr failure;
        std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
        try {
            if constexpr (std::is_void_v<Result>) {
                co_await work();
                result = true;
            } else {
                result.emplace(co_await work());
            }
        } catch (...) {
            failure = std::current_exception();
        }
        const bool quiet = failure && rules.quietWhenDisposed && stateDisposed(failure);
        const std::optional<ApiException> refusal = failure ? serviceRefusal(failure) : std::nullopt;
        // Logged even when the screen has gone: it is the only trace of a fault.
        if (failure && !refusal && !quiet) detail::logDetachedFailure(area, failure);
        const std::shared_ptr<Core> core = held.lock();
        if (!core) co_return;
        if (failure || !rules.busyAfterSuccess) --core->running;
        if (quiet) co_return;
        if (failure) {
            failed(ActionFailure{userMessage(failure, fallback), refusal});
        } else if constexpr (std::is_void_v<Result>) {
            done();
        } else {
            done(std::move(*result));
        }
    }

    std::shared_ptr<Core> core_;
};
