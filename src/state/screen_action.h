#pragma once

#include "api/api_exception.h"
#include "util/cancellation.h"
#include "util/detach.h"
#include "util/lifetime.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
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
    ScreenAction(QString area, Rules rules) : area_(std::move(area)), rules_(rules) {}
    ScreenAction(const ScreenAction&) = delete;
    ScreenAction& operator=(const ScreenAction&) = delete;

    bool busy() const { return running_ > 0; }

    // Calls `work()` for a QCoro::Task<T> and, when it ends while this holds, `done(result)` (or
    // `done()` for Task<>) or `failed(ActionFailure)`: busy() is already off when they run. A
    // failure that is not a refusal is worded `fallback`; work its owner cancelled ends with
    // neither. Runs beside one already running: a screen that takes one at a time asks busy()
    // first. Whatever done or failed throws is logged.
    template <typename Work, typename Done, typename Failed>
    void start(Work work, Done done, Failed failed, QString fallback = plainFailureText()) {
        using Result = typename std::invoke_result_t<Work&>::value_type;
        ++running_;
        life_.start(attempt<Result>(std::move(work), area_, rules_.quietWhenDisposed), area_,
                    [this, done = std::move(done), failed = std::move(failed),
                     fallback = std::move(fallback)](Outcome<Result> outcome) mutable {
                        if (outcome.failure || !rules_.busyAfterSuccess) --running_;
                        if (outcome.quiet) return;
                        if (outcome.failure) {
                            failed(ActionFailure{userMessage(outcome.failure, fallback), outcome.refusal});
                        } else if constexpr (std::is_void_v<Result>) {
                            done();
                        } else {
                            done(std::move(*outcome.result));
                        }
                    });
    }

private:
    template <typename Result>
    struct Outcome {
        std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
        std::exception_ptr failure;
        std::optional<ApiException> refusal;
        // Ended by the state's disposal, under the rule that says nothing of it, or cancelled by
        // its owner.
        bool quiet = false;
    };

    static bool stateDisposed(std::exception_ptr failure);

    template <typename Result, typename Work>
    static QCoro::Task<Outcome<Result>> attempt(Work work, QString area, bool quietWhenDisposed) {
        Outcome<Result> outcome;
        try {
            if constexpr (std::is_void_v<Result>) {
                co_await work();
                outcome.result = true;
            } else {
                outcome.result.emplace(co_await work());
            }
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        if (outcome.failure) {
            outcome.quiet = (quietWhenDisposed && stateDisposed(outcome.failure)) || isCancellation(outcome.failure);
            outcome.refusal = serviceRefusal(outcome.failure);
            // Logged even when the screen has gone: it is the only trace of a fault.
            if (!outcome.refusal && !outcome.quiet) detail::logDetachedFailure(area, outcome.failure);
        }
        co_return outcome;
    }

    QString area_;
    Rules rules_;
    int running_ = 0;
    Lifetime life_;   // last: it ends before what its continuations touch
};
