/*
 * Swaps the active session with sessions parked in the vault and keeps the parked ones refreshed.
 * A switch parks the current tokens, ends the session, clears the identity and resumes the chosen
 * entry, whose first load then runs detached. Account changes and tending runs queue as links on
 * tendingChain_, so they take the vault one after another in the order they arrived. The state can
 * be destroyed while a coroutine is suspended, hence the QPointer checks after awaits and the
 * local shared_ptr that keeps the vault alive. parkedAccounts_ is only a copy of the vault's list
 * and is read afresh after changes.
 */
#include "state/app_state.h"

#include "api/rozorodive_api.h"
#include "auth/account_vault.h"
#include "records/api_account.h"
#include "state/log_failure.h"
#include "util/clock.h"
#include "util/time_bound.h"

#include <chrono>

namespace {

constexpr qint64 tendAfterMs = 259'200'000;   // 72 h
constexpr auto logoutBound = std::chrono::seconds(3);

// Holds the client until its call has ended, which may be after the caller stopped waiting.
QCoro::Task<> logoutWith(std::shared_ptr<RozorOdiveApi> client, std::optional<QString> pushToken) {
    co_await client->logout(std::move(pushToken));
}

// A null run means nothing was queued before. Exceptions are swallowed because a waiter needs to
// know only that the earlier run has ended, not how.
QCoro::Task<> waitFor(std::shared_ptr<SharedCompletion<void>> run) {
    if (!run) co_return;
    QFuture<void> done = run->future();
    try {
        co_await done;
    } catch (...) {
    }
}

}  // namespace

// ---- The tending chain

AppState::ChainLink::ChainLink(std::shared_ptr<SharedCompletion<void>>& tail)
    : before_(std::exchange(tail, std::make_shared<SharedCompletion<void>>())), mine_(tail) {}

// Completing in the destructor passes the turn on however the owner leaves its scope, by an early
// co_return or by an exception. Without it the links behind would wait forever.
AppState::ChainLink::~ChainLink() { mine_->complete(); }

// With links A, B and C made in that order, A finds an empty tail and goes at once, B waits for
// A's completion and C for B's. The place is taken at construction, not when turn() is awaited.
QCoro::Task<> AppState::ChainLink::turn() const { co_await waitFor(before_); }

// ---- Parking and resuming

std::optional<QString> AppState::activeAccountId() const {
    // The pair's own tag names whose session it is; the loaded id may still be the last one's.
    const std::optional<AuthTokens>& tokens = api_.authTokens();
    // An untagged pair, or one with an empty tag, falls back to the loaded id.
    if (tokens && tokens->accountId && !tokens->accountId->isEmpty()) return tokens->accountId;
    return accountId_;
}

// Stores nothing and returns false without a refresh token or an id. beginAddAccount stops on
// false, while switchAccount goes on, having no session to keep.
QCoro::Task<bool> AppState::parkCurrent() {
    std::optional<AuthTokens> tokens = api_.authTokens();
    // This resets the local copy only; the client keeps its pair.
    if (tokens && tokens->refreshToken.isEmpty()) tokens.reset();
    const std::optional<QString> id = activeAccountId();
    if (!tokens || !id || id->isEmpty()) co_return false;
    // tendRun counts an entry without refreshedAt as due, whatever its age.
    ParkedAccount account{.id = *id, .email = accountEmail_, .name = accountName_, .tokens = tokens->withAccount(*id), .refreshedAt = std::nullopt};
    const std::shared_ptr<AccountVault> vault = vault_;
    co_await vault->park(std::move(account));
    co_return true;
}

// Callers hold a chain link while this runs. The entry leaves the vault here, so the active
// account is not parked at the same time.
QCoro::Task<bool> AppState::resume(ParkedAccount account) {
    const QPointer<AppState> self(this);
    const std::shared_ptr<AccountVault> vault = vault_;
    // The vault's entry, not the caller's copy: tending may have rotated its tokens since.
    const std::optional<ParkedAccount> taken = co_await vault->take(account.id);
    // The caller's copy serves only when the vault had no entry under this id.
    const ParkedAccount current = taken.value_or(account);
    co_await api_.resumeSession(current.tokens.withAccount(current.id));
    // Listed after the take, so the resumed account is no longer among the others.
    QList<ParkedAccount> parked = co_await vault->list();
    if (!self) co_return false;
    parkedAccounts_ = std::move(parked);
    accountId_ = current.id;
    accountEmail_ = current.email;
    accountName_ = current.name;
    co_await showCard(current.id);
    if (!self) co_return false;
    signedIn_ = true;
    // Detached, so the caller's chain link is not held until the first load ends; a failure there
    // is logged and does not undo the switch.
    detach(logFailure(bootstrap(), QStringLiteral("accounts: first load failed")), QStringLiteral("accounts"));
    co_return true;
}

// Clears what is shown about the account but leaves the client's tokens and parkedAccounts_ alone,
// so the session has to be parked or ended separately.
void AppState::forgetIdentity() {
    accountId_.reset();
    accountLoaded_ = false;
    dateOfBirthRequired_ = false;
    accountName_.clear();
    accountEmail_.clear();
    accountNumber_.reset();
    forgetUnreadCount();
}

// ---- Switching, adding, removing

QCoro::Task<> AppState::switchAccount(QString id) {
    if (accountId_ == id) co_return;
    const QPointer<AppState> self(this);
    const ChainLink link(tendingChain_);
    co_await link.turn();
    // Asked again because a link ahead of this one may already have switched to the same account.
    if (!self || accountId_ == id) co_return;
    const std::shared_ptr<AccountVault> vault = vault_;
    QList<ParkedAccount> parked = co_await vault->list();
    if (!self) co_return;
    parkedAccounts_ = std::move(parked);
    const auto found = std::find_if(parkedAccounts_.cbegin(), parkedAccounts_.cend(),
                                    [&](const ParkedAccount& entry) { return entry.id == id; });
    if (found == parkedAccounts_.cend()) co_return;
    // A copy, since resume replaces parkedAccounts_ and would leave the iterator dangling.
    const ParkedAccount account = *found;
    // Choosing an account abandons an add in progress; a later cancelAddAccount then finds no id
    // and does nothing.
    addingFromAccountId_.reset();
    // Parking reads the tokens from the client, so it has to come before the session is ended.
    co_await parkCurrent();
    if (!self) co_return;
    co_await endSession(false);
    if (!self) co_return;
    forgetIdentity();
    co_await resume(account);
    if (self && self->toHome) self->toHome(QStringLiteral("Switched to %1").arg(account.label()));
}

QCoro::Task<bool> AppState::beginAddAccount() {
    if (!canAddAccount()) co_return false;
    const QPointer<AppState> self(this);
    const ChainLink link(tendingChain_);
    co_await link.turn();
    // The links ahead may have changed the answer while this one waited.
    if (!self || !canAddAccount()) co_return false;
    // Read before detachSession and forgetIdentity, after which neither source of the id can be
    // relied on.
    const std::optional<QString> from = activeAccountId();   // the id it is parked under
    // Gives up while the session is still untouched, because an account that could not be parked
    // could not be returned to.
    if (!co_await parkCurrent()) co_return false;
    if (!self) co_return false;
    co_await endSession(false);
    if (!self) co_return false;
    co_await api_.detachSession();
    if (!self) co_return false;
    forgetIdentity();
    const std::shared_ptr<AccountVault> vault = vault_;
    QList<ParkedAccount> parked = co_await vault->list();
    if (!self) co_return false;
    parkedAccounts_ = std::move(parked);
    // Set last, once the way back exists in the vault; cancelAddAccount resumes this id.
    addingFromAccountId_ = from;
    notifyListeners();
    co_return true;
}

QCoro::Task<> AppState::cancelAddAccount() {
    // Taking the id out before the first await makes a second cancel return at once instead of
    // resuming twice.
    const std::optional<QString> from = std::exchange(addingFromAccountId_, std::nullopt);
    if (!from) co_return;
    const auto found = std::find_if(parkedAccounts_.cbegin(), parkedAccounts_.cend(),
                                    [&](const ParkedAccount& entry) { return entry.id == *from; });
    if (found == parkedAccounts_.cend()) co_return;
    const ParkedAccount account = *found;
    const QPointer<AppState> self(this);
    const ChainLink link(tendingChain_);
    co_await link.turn();
    if (!self) co_return;
    // The copy was made before waiting for the turn, but resume prefers the vault's entry and so
    // picks up tokens rotated meanwhile.
    co_await resume(account);
    if (self && self->toHome) self->toHome(QStringLiteral("Back to %1").arg(account.label()));
}

QCoro::Task<bool> AppState::continueWithNextAccount(QString previousName) {
    if (parkedAccounts_.isEmpty()) co_return false;
    const QPointer<AppState> self(this);
    const ChainLink link(tendingChain_);
    co_await link.turn();
    if (!self) co_return false;
    // Chosen in turn: a removal queued before may have taken the first one away.
    const std::shared_ptr<AccountVault> vault = vault_;
    QList<ParkedAccount> parked = co_await vault->list();
    if (!self) co_return false;
    parkedAccounts_ = std::move(parked);
    if (parkedAccounts_.isEmpty()) co_return false;
    const ParkedAccount next = parkedAccounts_.first();
    // Unlike switchAccount, nothing is parked first: the account just signed out of must not
    // return to the vault.
    forgetIdentity();
    co_await resume(next);
    if (self && self->toHome) self->toHome(QStringLiteral("Signed out of %1. Now %2").arg(previousName, next.label()));
    co_return true;
}

// Removal on this device comes first and stands even if the service cannot be told; a failed or
// late sign-out is only logged.
QCoro::Task<> AppState::removeOtherAccount(QString id) {
    const QPointer<AppState> self(this);
    std::optional<ParkedAccount> taken;
    {
        // Only the vault change is a link: the entry is gone once it ends, so the sign-out
        // below cannot meet a tending run, and it need not hold the chain for its 3 s.
        const ChainLink link(tendingChain_);
        co_await link.turn();
        if (!self) co_return;
        const std::shared_ptr<AccountVault> vault = vault_;
        taken = co_await vault->take(id);
        if (!self) co_return;
        co_await reloadOthers();
    }
    if (!taken || !self) co_return;
    // Shared ownership lets logoutWith keep the client alive when the wait below gives up before
    // the call has ended.
    std::shared_ptr<RozorOdiveApi> client = separateClient();
    client->onUpdateRequired = api_.onUpdateRequired;
    co_await client->resumeSession(taken->tokens.withAccount(taken->id));
    // pushToken_ belongs to the state, which may have gone during the await above; the sign-out is
    // then sent without it.
    const std::optional<QString> pushToken = self ? pushToken_ : std::nullopt;
    // Filled in two steps: a label "Work" gives "accounts: Work not told of the sign-out (%2)",
    // and the later arg() puts the reason in place of %2.
    const QString failure = QStringLiteral("accounts: %1 not told of the sign-out (%2)").arg(taken->label());
    try {
        const auto done = co_await withinTime(logoutWith(std::move(client), pushToken), logoutBound);
        // An empty result means the 3 s ran out.
        if (!done) qInfo().noquote() << failure.arg(QStringLiteral("timed out"));
    } catch (...) {
        qInfo().noquote() << failure.arg(describeException(std::current_exception()));
    }
}

QCoro::Task<> AppState::reloadOthers() {
    const QPointer<AppState> self(this);
    const std::shared_ptr<AccountVault> vault = vault_;
    QList<ParkedAccount> parked = co_await vault->list();
    if (!self) co_return;
    parkedAccounts_ = std::move(parked);
    notifyListeners();
}

std::unique_ptr<RozorOdiveApi> AppState::separateClient() const { return std::make_unique<RozorOdiveApi>(); }

// ---- Tending the parked accounts

void AppState::tendOthersSoon() {
    // Returns before a link is made, so the chain stays as it is when there is nobody to tend.
    if (parkedAccounts_.isEmpty()) return;
    detach(logFailure(tendOthers(), QStringLiteral("accounts: tending failed")), QStringLiteral("accounts"));
}

QCoro::Task<> AppState::registerPushForOthers(QString platform, QString token) {
    // Passing true includes accounts refreshed recently, which need the new push token just the
    // same.
    co_await tendOthers(true, std::make_pair(std::move(platform), std::move(token)));
}

QCoro::Task<> AppState::tendOthers(bool all, std::optional<std::pair<QString, QString>> push) {
    // Runs never overlap each other or an account change, and the chain carries on whatever
    // one of them ends with.
    const QPointer<AppState> self(this);
    const ChainLink link(tendingChain_);
    co_await link.turn();
    // The link lives until the run has ended, so the next in the chain starts only after the vault
    // is written.
    if (self) co_await tendRun(all, std::move(push));
}

QCoro::Task<> AppState::tendRun(bool all, std::optional<std::pair<QString, QString>> push) {
    const QPointer<AppState> self(this);
    const std::shared_ptr<AccountVault> vault = vault_;
    const QList<ParkedAccount> accounts = co_await vault->list();
    for (const ParkedAccount& account : accounts) {
        // An account refreshed 71 h ago (255,600,000 ms) is skipped and one at 73 h (262,800,000
        // ms) is due; exactly 72 h is not yet, as the comparison is strict.
        const bool due = !account.refreshedAt ||
                         Clock::current().nowMs() - account.refreshedAt->toMSecsSinceEpoch() > tendAfterMs;
        if (!all && !due) continue;
        // Callback-free and apart from the active session, so nothing here touches it.
        const std::unique_ptr<RozorOdiveApi> client = separateClient();
        co_await client->resumeSession(account.tokens.withAccount(account.id));
        bool reached = true;
        try {
            const ApiAccount record = co_await client->account();
            if (push) co_await client->registerPushToken(push->first, push->second);
            const auto& held = client->authTokens();
            // The call may have rotated the pair, so the client's is stored when it has a refresh
            // token, and otherwise the entry's own is kept.
            const AuthTokens tokens = held && !held->refreshToken.isEmpty() ? *held : account.tokens;
            co_await vault->update(account.id, tokens, record.email(), record.name().trimmed());
        } catch (const ApiException&) {
            qInfo().noquote() << QStringLiteral("accounts: %1 not reached (%2)").arg(account.label(), describeException(std::current_exception()));
            // C++ forbids co_await inside a catch handler, so this flag carries the failure to the
            // vault update below.
            reached = false;
        }
        // A refresh may have rotated the pair before the failure: the old one is spent.
        const auto& held = client->authTokens();
        // If the entry holds R1 and the client now R2, R2 is saved; if it still holds R1, the
        // entry is left untouched.
        if (!reached && held && !held->refreshToken.isEmpty() && held->refreshToken != account.tokens.refreshToken) {
            co_await vault->update(account.id, *held);
        }
    }
    // The vault has been updated even if the state is gone; only the shown list needs it.
    if (self) co_await self->reloadOthers();
}

// ---- Push notifications of other accounts

std::optional<QString> AppState::deviceIdFromPush(const QJsonObject& payload) {
    resolvePush(payload);
    const QJsonValue id = payload.value(QLatin1String("device_id"));
    if (!id.isString() || id.toString().isEmpty()) return std::nullopt;
    return id.toString();
}

QCoro::Task<> AppState::openFromPush(QString accountId, std::optional<AppLinkTarget> target) {
    if (!accountId.isEmpty() && accountId != accountId_) {
        // A later push replaces one still waiting, so just the newest is followed.
        pendingPushSwitch_ = PushSwitch{accountId, std::move(target)};
        // Without a signed-in account the switch stays pending until followPushSwitch is called.
        if (signedIn_ && accountId_) co_await followPushSwitch();
        co_return;
    }
    if (target) openLater(std::move(*target));
}

QCoro::Task<> AppState::followPushSwitch() {
    // Cleared before any await, so one push is not followed twice.
    const std::optional<PushSwitch> pending = std::exchange(pendingPushSwitch_, std::nullopt);
    if (!pending) co_return;
    const QPointer<AppState> self(this);
    const bool parked = std::any_of(parkedAccounts_.cbegin(), parkedAccounts_.cend(),
                                    [&](const ParkedAccount& entry) { return entry.id == pending->first; });
    if (pending->first != accountId_ && parked) co_await switchAccount(pending->first);
    // Opened after the switch has ended, so the target does not open in the midst of it.
    if (self && pending->second) self->openLater(*pending->second);
}
