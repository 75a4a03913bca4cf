#include "auth/in_memory_token_store.h"

// A copy: QCoro's co_return moves from any lvalue it is given, members included.
QCoro::Task<std::optional<AuthTokens>> InMemoryTokenStore::read() {
    std::optional<AuthTokens> held = tokens_;
    co_return held;
}

QCoro::Task<> InMemoryTokenStore::write(AuthTokens tokens) {
    tokens_ = std::move(tokens);
    co_return;
}

QCoro::Task<> InMemoryTokenStore::clear() {
    tokens_.reset();
    co_return;
}

QCoro::Task<> InMemoryTokenStore::guard(Action action) { co_await action(); }
