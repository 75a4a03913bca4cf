#pragma once

#include "auth/token_store.h"

// Tokens held by this process alone: phone windows and short-lived clients.
class InMemoryTokenStore final : public TokenStore {
public:
    QCoro::Task<std::optional<AuthTokens>> read() override;
    QCoro::Task<> write(AuthTokens tokens) override;
    QCoro::Task<> clear() override;
    QCoro::Task<> guard(Action action) override;

private:
    std::optional<AuthTokens> tokens_;
};
