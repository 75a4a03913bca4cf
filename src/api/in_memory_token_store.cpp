/*
 * Holds the tokens in memory alone; `guard` just awaits the action and puts no lock around it.
 */
#include "api/in_memory_token_store.h"

QCoro::Task<std::optional<AuthTokens>> InMemoryTokenStore::read() { co_return tokens_; }

QCoro::Task<> InMemoryTokenStore::write(AuthTokens tokens) {
    tokens_ = std::move(tokens);
    co_return;
}

QCoro::Task<> InMemoryTokenStore::clear() {
    tokens_.reset();
    co_return;
}

QCoro::Task<> InMemoryTokenStore::guard(Action action) { co_await action(); }
