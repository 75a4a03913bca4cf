/*
 * Keeps the session's token pair as one JSON record in a key-value store, passing it through
 * ProtectedText both ways. A record that cannot be opened or is no token record is set aside with
 * a reason and read as no session. read(), write() and clear() take no lock themselves; a caller
 * that needs several steps undisturbed by other processes runs them inside guard().
 */
#include "auth/secure_token_store.h"

#include "auth/cross_process_lock.h"
#include "auth/protected_text.h"
#include "platform/host.h"
#include "storage/file_key_value_store.h"

#include <QJsonDocument>
#include <QJsonObject>

SecureTokenStore::SecureTokenStore(std::unique_ptr<KeyValueStore> store, std::chrono::milliseconds lockWait)
    : store_(std::move(store)), lockWait_(lockWait) {}

SecureTokenStore::~SecureTokenStore() = default;

QCoro::Task<std::optional<AuthTokens>> SecureTokenStore::read() {
    const std::optional<QString> stored = co_await store_->read(storedKey);
    // Nothing stored is the ordinary signed-out state, so it is not set aside like a damaged
    // record.
    if (!stored || stored->isEmpty()) co_return std::nullopt;
    const std::optional<QString> json = ProtectedText::open(*stored);
    if (!json) {
        co_await store_->setAside(storedKey, QStringLiteral("not sealed for this user"));
        co_return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json->toUtf8(), &error);
    // For text that is not an object this yields an empty one, so the lookups below are harmless
    // and the check after them rejects the record.
    const QJsonObject record = document.object();
    const QJsonValue access = record.value(QLatin1String("access_token"));
    const QJsonValue refresh = record.value(QLatin1String("refresh_token"));
    // Both tokens must be texts, though they may be empty; a pair with only one of them is no
    // session.
    if (error.error != QJsonParseError::NoError || !document.isObject() || !access.isString() || !refresh.isString()) {
        co_await store_->setAside(storedKey, QStringLiteral("not a token record"));
        co_return std::nullopt;
    }
    // A wrongly typed account id costs only the id, not the session.
    const QJsonValue account = record.value(QLatin1String("account_id"));
    co_return AuthTokens{access.toString(), refresh.toString(),
                         account.isString() ? std::optional(account.toString()) : std::nullopt};
}

QCoro::Task<> SecureTokenStore::write(AuthTokens tokens) {
    const QString json = QString::fromUtf8(QJsonDocument(tokens.toJson()).toJson(QJsonDocument::Compact));
    const std::optional<QString> sealed = ProtectedText::seal(json);
    if (!sealed) co_return;   // the old record stays rather than one in clear
    co_await store_->write(storedKey, *sealed);
}

QCoro::Task<> SecureTokenStore::clear() { co_await store_->remove(storedKey); }

QCoro::Task<> SecureTokenStore::guard(Action action) {
    // Without a lock the action still runs, just unguarded against other processes.
    if (CrossProcessLock* held = lock()) {
        co_await held->run(std::move(action));
    } else {
        co_await action();
    }
}

// Only the file-based store is shared with other processes, so only it needs the lock.
CrossProcessLock* SecureTokenStore::lock() {
    // The flag is separate from lock_ because null is also a valid outcome: it lets the decision
    // be made once, on first use, and remembered even when no lock is needed.
    if (!lockMade_) {
        lockMade_ = true;
        const QString path = Host::appDataFile(lockFileName);
        if (dynamic_cast<FileKeyValueStore*>(store_.get()) && !path.isEmpty()) {
            lock_ = std::make_unique<CrossProcessLock>(path, lockWait_);
        }
    }
    return lock_.get();
}
