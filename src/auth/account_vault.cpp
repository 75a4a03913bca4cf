#include "auth/account_vault.h"

#include "auth/protected_text.h"
#include "storage/key_value_store.h"
#include "util/clock.h"
#include "util/shared_completion.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <utility>

namespace detail {

struct VaultState {
    std::unique_ptr<KeyValueStore> store;   // null for a memory-only vault
    QList<ParkedAccount> memory;
    std::shared_ptr<SharedCompletion<void>> last;   // the latest operation; the next one waits for it
};

}  // namespace detail

namespace {

using detail::VaultState;
using Entries = QList<ParkedAccount>;

// One operation's place in the vault's queue: it waits for the one before it, and the one
// after it waits for it, however it ends.
class Turn {
public:
    explicit Turn(VaultState& state)
        : before_(std::exchange(state.last, std::make_shared<SharedCompletion<void>>())), mine_(state.last) {}
    ~Turn() { mine_->complete(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    QCoro::Task<> wait() {
        if (!before_) co_return;
        QFuture<void> before = before_->future();
        try {
            co_await before;
        } catch (...) {
            // The operation before was dropped; this one goes on regardless.
        }
    }

private:
    std::shared_ptr<SharedCompletion<void>> before_;
    std::shared_ptr<SharedCompletion<void>> mine_;
};

QCoro::Task<Entries> load(VaultState& state) {
    if (!state.store) {
        Entries copy = state.memory;   // co_return would move the vault's own list away
        co_return copy;
    }
    const std::optional<QString> stored = co_await state.store->read(AccountVault::storedKey);
    if (!stored || stored->isEmpty()) co_return Entries();
    const std::optional<QString> json = ProtectedText::open(*stored);
    if (!json) {
        co_await state.store->setAside(AccountVault::storedKey, QStringLiteral("not sealed for this user"));
        co_return Entries();
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        co_await state.store->setAside(AccountVault::storedKey, QStringLiteral("not a list of accounts"));
        co_return Entries();
    }
    Entries entries;
    for (const QJsonValue& value : document.array()) {
        if (auto account = ParkedAccount::fromJson(value)) entries.append(std::move(*account));
    }
    // The others stay usable; the next save drops the unreadable one from the file.
    if (entries.size() != document.array().size())
        co_await state.store->setAside(AccountVault::storedKey, QStringLiteral("an account in it cannot be read"));
    co_return entries;
}

QCoro::Task<> save(VaultState& state, Entries entries) {
    if (!state.store) {
        // As a stored list reads back: each pair belongs to its entry's account.
        for (ParkedAccount& entry : entries) entry.tokens = entry.tokens.withAccount(entry.id);
        state.memory = std::move(entries);
        co_return;
    }
    if (entries.isEmpty()) {
        co_await state.store->remove(AccountVault::storedKey);
        co_return;
    }
    QJsonArray array;
    for (const ParkedAccount& account : entries) array.append(account.toJson());
    const auto sealed = ProtectedText::seal(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    if (!sealed) co_return;   // the old list stays rather than refresh tokens in clear
    co_await state.store->write(AccountVault::storedKey, *sealed);
}

// Each operation holds the state, so one still queued when the vault goes finishes safely.

QCoro::Task<Entries> listIn(std::shared_ptr<VaultState> state) {
    Turn turn(*state);
    co_await turn.wait();
    co_return co_await load(*state);
}

QCoro::Task<> parkIn(std::shared_ptr<VaultState> state, ParkedAccount account) {
    Turn turn(*state);
    co_await turn.wait();
    const Entries entries = co_await load(*state);
    Entries next{account};
    for (const ParkedAccount& entry : entries) {
        if (entry.id != account.id) next.append(entry);
    }
    co_await save(*state, std::move(next));
}

QCoro::Task<std::optional<ParkedAccount>> takeIn(std::shared_ptr<VaultState> state, QString id) {
    Turn turn(*state);
    co_await turn.wait();
    Entries entries = co_await load(*state);
    const auto found = std::find_if(entries.cbegin(), entries.cend(), [&](const auto& entry) { return entry.id == id; });
    if (found == entries.cend()) co_return std::nullopt;
    ParkedAccount taken = *found;
    entries.removeIf([&](const ParkedAccount& entry) { return entry.id == id; });
    co_await save(*state, std::move(entries));
    co_return taken;
}

QCoro::Task<> updateIn(std::shared_ptr<VaultState> state, QString id, AuthTokens tokens,
                       std::optional<QString> email, std::optional<QString> name) {
    Turn turn(*state);
    co_await turn.wait();
    Entries entries = co_await load(*state);
    for (ParkedAccount& entry : entries) {
        if (entry.id != id) continue;
        entry.email = email.value_or(entry.email);
        entry.name = name.value_or(entry.name);
        entry.tokens = tokens.withAccount(id);
        entry.refreshedAt = Clock::current().now();
    }
    co_await save(*state, std::move(entries));
}

std::shared_ptr<AccountVault>& shared() {
    static auto vault = std::make_shared<AccountVault>();
    return vault;
}

}  // namespace

AccountVault::AccountVault() : state_(std::make_shared<VaultState>()) {}

AccountVault::AccountVault(std::unique_ptr<KeyValueStore> store) : AccountVault() { state_->store = std::move(store); }

AccountVault::~AccountVault() = default;

std::shared_ptr<AccountVault> AccountVault::instance() { return shared(); }

void AccountVault::setInstance(std::shared_ptr<AccountVault> vault) {
    if (vault) shared() = std::move(vault);
}

QCoro::Task<QList<ParkedAccount>> AccountVault::list() { return listIn(state_); }

QCoro::Task<> AccountVault::park(ParkedAccount account) { return parkIn(state_, std::move(account)); }

QCoro::Task<std::optional<ParkedAccount>> AccountVault::take(QString id) { return takeIn(state_, std::move(id)); }

QCoro::Task<> AccountVault::update(QString id, AuthTokens tokens, std::optional<QString> email,
                                   std::optional<QString> name) {
    return updateIn(state_, std::move(id), std::move(tokens), std::move(email), std::move(name));
}
