#pragma once

#include "util/cancellation.h"
#include "util/detach.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// Ends with the object that holds it as a member: the callbacks it guards and the continuations
// of the work it starts do nothing once the owner has gone, so they need no guard of their own,
// and the requests it handed a cancellation to are aborted. Declared after what they touch, it
// goes first as the owner is destroyed.
class Lifetime {
public:
    Lifetime() = default;
    ~Lifetime();
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    // A cancellation for one request of the owner's, cancelled when the owner goes.
    std::shared_ptr<Cancellation> cancellation() const;
    // For a kind of request of which only the latest counts: cancels the one in `latest`, which
    // the next supersedes, and puts the next one's cancellation there.
    std::shared_ptr<Cancellation> supersede(std::shared_ptr<Cancellation>& latest) const;

    // `fn` (returning nothing), called only while the owner lives.
    template <typename Fn>
    auto guard(Fn fn) const {
        return [held = std::weak_ptr<const Token>(token_), fn = std::move(fn)](auto&&... args) mutable {
            if (!held.expired()) fn(std::forward<decltype(args)>(args)...);
        };
    }

    // Runs `task` to its end without an awaiter and, if the owner still lives then, `then(result)`
    // (or `then()` for Task<>). Whatever either throws is logged under `area`, as detach does:
    // a failure is logged even when the owner has gone.
    template <typename T, typename Then>
    void start(QCoro::Task<T>&& task, const QString& area, Then then) const {
        detach(follow(std::weak_ptr<const Token>(token_), std::move(task), std::move(then)), area);
    }

private:
    struct Token {};

    template <typename T, typename Then>
    static QCoro::Task<> follow(std::weak_ptr<const Token> held, QCoro::Task<T> task, Then then) {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            if (!held.expired()) then();
        } else {
            T result = co_await std::move(task);
            if (!held.expired()) then(std::move(result));
        }
    }

    std::shared_ptr<const Token> token_ = std::make_shared<const Token>();
    mutable std::vector<std::weak_ptr<Cancellation>> handed_;
};
