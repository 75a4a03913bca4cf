#pragma once

#include "auth/auth_tokens.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Where the session's tokens live. read, write and clear take no lock; a caller that reads,
// decides and writes again wraps the whole sequence in guard().
class TokenStore {
public:
    using Action = std::function<QCoro::Task<>()>;

    virtual ~TokenStore() = default;

    virtual QCoro::Task<std::optional<AuthTokens>> read() = 0;
    virtual QCoro::Task<> write(AuthTokens tokens) = 0;
    virtual QCoro::Task<> clear() = 0;
    // Runs `action` so that no other process runs a guarded action of the same store at the
    // same time; passes its failure on.
    virtual QCoro::Task<> guard(Action action) = 0;
};
