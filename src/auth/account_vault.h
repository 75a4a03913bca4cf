#pragma once

#include "auth/parked_account.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class KeyValueStore;
namespace detail {
struct VaultState;
}

// The parked accounts: further signed-in accounts kept while another is active, most
// recently parked first. It only stores and hands out entries; the application state decides
// when to park, take, refresh or drop one, and how many there may be. Every operation reads
// the whole list and writes it back; they run one after another in the order they were
// called, so that overlapping ones never lose each other's change.
class AccountVault {
public:
    static inline const QString storedKey = QStringLiteral("parked_accounts");

    // Lives only in memory (phone windows, and each application state until it is given the
    // shared vault).
    AccountVault();
    // Kept under "parked_accounts", sealed like the session tokens.
    explicit AccountVault(std::unique_ptr<KeyValueStore> store);
    ~AccountVault();
    AccountVault(const AccountVault&) = delete;
    AccountVault& operator=(const AccountVault&) = delete;

    // The process's shared vault: memory-only until the main window replaces it.
    static std::shared_ptr<AccountVault> instance();
    static void setInstance(std::shared_ptr<AccountVault> vault);

    // None of these fails: unreadable data reads as no entries, and failed writes keep the
    // old value.
    QCoro::Task<QList<ParkedAccount>> list();
    // Puts the account first and drops every other entry with its id.
    QCoro::Task<> park(ParkedAccount account);
    // The first entry with the id, removing all with it; saves only when there was one.
    QCoro::Task<std::optional<ParkedAccount>> take(QString id);
    // New tokens (and e-mail and name, when given) for the entry with the id, refreshed now;
    // its place in the list is kept.
    QCoro::Task<> update(QString id, AuthTokens tokens, std::optional<QString> email = std::nullopt,
                         std::optional<QString> name = std::nullopt);

private:
    // Shared with the operations in flight, which may outlive the vault.
    std::shared_ptr<detail::VaultState> state_;
};
