#pragma once

#include "auth/cross_process_lock.h"
#include "auth/token_store.h"

#include <QString>

#include <chrono>
#include <memory>

class KeyValueStore;

// The signed-in session's tokens, shared by every main-window process of the user: kept
// sealed under "auth_tokens" in the key-value store, with read-refresh-write sequences
// ordered across processes by a lock on "auth_tokens.lock" beside the files.
class SecureTokenStore final : public TokenStore {
public:
    static inline const QString storedKey = QStringLiteral("auth_tokens");
    static inline const QString lockFileName = QStringLiteral("auth_tokens.lock");

    // `lockWait` bounds the wait for another process's guarded action.
    explicit SecureTokenStore(std::unique_ptr<KeyValueStore> store,
                              std::chrono::milliseconds lockWait = CrossProcessLock::defaultWait);
    ~SecureTokenStore() override;

    // Unreadable, foreign or damaged data reads as none; never fails.
    QCoro::Task<std::optional<AuthTokens>> read() override;
    QCoro::Task<> write(AuthTokens tokens) override;
    QCoro::Task<> clear() override;
    // Under the lock when the store is the file-based one; otherwise the action runs directly.
    QCoro::Task<> guard(Action action) override;

private:
    CrossProcessLock* lock();

    std::unique_ptr<KeyValueStore> store_;
    std::chrono::milliseconds lockWait_;
    std::unique_ptr<CrossProcessLock> lock_;
    bool lockMade_ = false;
};
