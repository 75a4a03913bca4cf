// The parked accounts: parking, resuming, switching, adding, removing and tending them, and
// following a push of another account.

#include "state/accounts_area.h"

#include "api/rozorodive_api.h"
#include "auth/account_vault.h"
#include "records/api_account.h"
#include "state/app_state.h"
#include "state/log_failure.h"
#include "state/notifications_area.h"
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

// A link always completes (its holder's end completes it), so waiting never fails.
QCoro::Task<> waitFor(std::shared_ptr<SharedCompletion<void>> run) {
    if (!run) co_return;
    QFuture<void> done = run->future();
    co_await done;
}

}  // namespace

// ---- The tending chain

AccountsArea::ChainLink::ChainLink(std::shared_ptr<SharedCompletion<void>>& tail)
    : before_(std::exchange(tail, std::make_shared<SharedCompletion<void>>())), mine_(tail) {}

AccountsArea::ChainLink::~ChainLink() { mine_->complete(); }

QCoro::Task<> AccountsArea::ChainLink::turn() const { co_await waitFor(before_); }

// ---- Parking and resuming

std::optional<QString> AccountsArea::activeAccountId() const {
    // The pair's own tag names whose session it is; the loaded id may still be the last one's.
    const std::optional<AuthTokens>& tokens = state_.api().authTokens();
    if (tokens && tokens->accountId && !tokens->accountId->isEmpty()) return tokens->accountId;
    return accountId_;
}

QCoro::Task<bool> AccountsArea::parkCurrent() {
    std::optional<AuthTokens> tokens = state_.api().authTokens();
    if (tokens && tokens->refreshToken.isEmpty()) tokens.reset();
    const std::optional<QString> id = activeAccountId();
    if (!tokens || !id || id->isEmpty()) co_return false;
    ParkedAccount account{.id = *id, .email = accountEmail_, .name = accountName_, .tokens = tokens->withAccount(*id), .refreshedAt = std::nullopt};
    const std::shared_ptr<AccountVault> vault = state_.sharedVault();
    co_await vault->park(std::move(account));
    co_return true;
}

void AccountsArea::keepParked(QList<ParkedAccount> parked) { parkedAccounts_ = std::move(parked); }

QCoro::Task<bool> AccountsArea::resumeFirstParked() {
    if (parkedAccounts_.isEmpty()) co_return false;
    co_return co_await resume(parkedAccounts_.first());
}

QCoro::Task<bool> AccountsArea::resume(ParkedAccount account) {
    const auto alive = state_.lifeGuard();
    if (!alive) co_return false;   // a disposed state resumes nobody
    const std::shared_ptr<AccountVault> vault = state_.sharedVault();
    // The vault's entry, not the caller's copy: tending may have rotated its tokens since.
    // The take waits its turn; the state may be gone by then.
    const std::optional<ParkedAccount> taken = co_await vault->take(account.id);
    if (!alive) {
        // Not resumed: the account stays parked rather than lost.
        if (taken) co_await vault->park(*taken);
        co_return false;
    }
    const ParkedAccount current = taken.value_or(account);
    co_await state_.api().resumeSession(current.tokens.withAccount(current.id));
    if (!alive) co_return false;
    QList<ParkedAccount> parked = co_await vault->list();
    if (!alive) co_return false;
    parkedAccounts_ = std::move(parked);
    accountId_ = current.id;
    accountEmail_ = current.email;
    accountName_ = current.name;
    co_await showCard(current.id);
    if (!alive) co_return false;
    roads_.enterResumed(QStringLiteral("accounts: first load failed"));
    co_return true;
}

// ---- Switching, adding, removing

QCoro::Task<> AccountsArea::switchAccount(QString id) {
    if (accountId_ == id) co_return;
    const auto alive = state_.lifeGuard();
    const ChainLink link(tendingChain_);
    co_await link.turn();
    if (!alive || accountId_ == id) co_return;
    const std::shared_ptr<AccountVault> vault = state_.sharedVault();
    QList<ParkedAccount> parked = co_await vault->list();
    if (!alive) co_return;
    parkedAccounts_ = std::move(parked);
    const auto found = std::find_if(parkedAccounts_.cbegin(), parkedAccounts_.cend(),
                                    [&](const ParkedAccount& entry) { return entry.id == id; });
    if (found == parkedAccounts_.cend()) co_return;
    const ParkedAccount account = *found;
    addingFromAccountId_.reset();
    co_await parkCurrent();
    if (!alive) co_return;
    co_await roads_.endSession(false);
    if (!alive) co_return;
    roads_.forgetIdentity();
    co_await resume(account);
    if (alive) emit alive->homeWanted(HomeReason{.kind = HomeReason::Kind::switched, .label = account.label(), .previousName = {}});
}

QCoro::Task<bool> AccountsArea::beginAddAccount() {
    if (!canAddAccount()) co_return false;
    const auto alive = state_.lifeGuard();
    const ChainLink link(tendingChain_);
    co_await link.turn();
    if (!alive || !canAddAccount()) co_return false;
    const std::optional<QString> from = activeAccountId();   // the id it is parked under
    if (!co_await parkCurrent()) co_return false;
    if (!alive) co_return false;
    co_await roads_.endSession(false);
    if (!alive) co_return false;
    co_await state_.api().detachSession();
    if (!alive) co_return false;
    roads_.forgetIdentity();
    const std::shared_ptr<AccountVault> vault = state_.sharedVault();
    QList<ParkedAccount> parked = co_await vault->list();
    if (!alive) co_return false;
    parkedAccounts_ = std::move(parked);
    addingFromAccountId_ = from;
    state_.notifyListeners();
    co_return true;
}

QCoro::Task<> AccountsArea::cancelAddAccount() {
    const std::optional<QString> from = std::exchange(addingFromAccountId_, std::nullopt);
    if (!from) co_return;
    const auto found = std::find_if(parkedAccounts_.cbegin(), parkedAccounts_.cend(),
                                    [&](const ParkedAccount& entry) { return entry.id == *from; });
    if (found == parkedAccounts_.cend()) co_return;
    const ParkedAccount account = *found;
    const auto alive = state_.lifeGuard();
    const ChainLink link(tendingChain_);
    co_await link.turn();
    if (!alive) co_return;
    co_await resume(account);
    if (alive) emit alive->homeWanted(HomeReason{.kind = HomeReason::Kind::backTo, .label = account.label(), .previousName = {}});
}

QCoro::Task<bool> AccountsArea::continueWithNextAccount(QString previousName) {
    if (parkedAccounts_.isEmpty()) co_return false;
    const auto alive = state_.lifeGuard();
    const ChainLink link(tendingChain_);
    co_await link.turn();
    if (!alive) co_return false;
    // Chosen in turn: a removal queued before may have taken the first one away.
    const std::shared_ptr<AccountVault> vault = state_.sharedVault();
    QList<ParkedAccount> parked = co_await vault->list();
    if (!alive) co_return false;
    parkedAccounts_ = std::move(parked);
    if (parkedAccounts_.isEmpty()) co_return false;
    const ParkedAccount next = parkedAccounts_.first();
    roads_.forgetIdentity();
    co_await resume(next);
    if (alive) {
        emit alive->homeWanted(HomeReason{.kind = HomeReason::Kind::signedOutNext, .label = next.label(), .previousName = previousName});
    }
    co_return true;
}

QCoro::Task<> AccountsArea::removeOtherAccount(QString id) {
    const auto alive = state_.lifeGuard();
    std::optional<ParkedAccount> taken;
    {
        // Only the vault change is a link: the entry is gone once it ends, so the sign-out
        // below cannot meet a tending run, and it need not hold the chain for its 3 s.
        const ChainLink link(tendingChain_);
        co_await link.turn();
        if (!alive) co_return;
        const std::shared_ptr<AccountVault> vault = state_.sharedVault();
        taken = co_await vault->take(id);
        if (!alive) co_return;
        co_await reloadOthers();
    }
    if (!taken || !alive) co_return;
    std::shared_ptr<RozorOdiveApi> client = separateClient();
    // Its update-required refusals reach whoever hears the main client's.
    QObject::connect(client.get(), &RozorOdiveApi::updateRequired, &state_.api(), &RozorOdiveApi::updateRequired);
    const std::optional<QString> pushToken = pushToken_;
    // The sign-out asked for goes on even if the state goes meanwhile: the account has
    // already left the vault, and its session should not stay open on the service.
    co_await client->resumeSession(taken->tokens.withAccount(taken->id));
    const QString failure = QStringLiteral("accounts: %1 not told of the sign-out (%2)").arg(taken->label());
    try {
        const auto done = co_await withinTime(logoutWith(std::move(client), pushToken), logoutBound);
        if (!done) qInfo().noquote() << failure.arg(QStringLiteral("timed out"));
    } catch (...) {
        qInfo().noquote() << failure.arg(describeException(std::current_exception()));
    }
}

QCoro::Task<> AccountsArea::reloadOthers() {
    const auto alive = state_.lifeGuard();
    const std::shared_ptr<AccountVault> vault = state_.sharedVault();
    QList<ParkedAccount> parked = co_await vault->list();
    if (!alive) co_return;
    parkedAccounts_ = std::move(parked);
    state_.notifyListeners(StatePart::accounts);
}

std::unique_ptr<RozorOdiveApi> AccountsArea::separateClient() { return std::make_unique<RozorOdiveApi>(); }

// ---- Tending the parked accounts

void AccountsArea::tendOthersSoon() {
    if (parkedAccounts_.isEmpty()) return;
    detach(logFailure(tendOthers(), QStringLiteral("accounts: tending failed")), QStringLiteral("accounts"));
}

QCoro::Task<> AccountsArea::registerPushForOthers(QString platform, QString token) {
    co_await tendOthers(true, std::make_pair(std::move(platform), std::move(token)));
}

QCoro::Task<> AccountsArea::tendOthers(bool all, std::optional<std::pair<QString, QString>> push) {
    // Runs never overlap each other or an account change, and the chain carries on whatever
    // one of them ends with.
    const auto alive = state_.lifeGuard();
    const ChainLink link(tendingChain_);
    co_await link.turn();
    if (alive) co_await tendRun(all, std::move(push));
}

QCoro::Task<> AccountsArea::tendRun(bool all, std::optional<std::pair<QString, QString>> push) {
    const auto alive = state_.lifeGuard();
    const std::shared_ptr<AccountVault> vault = state_.sharedVault();
    const QList<ParkedAccount> accounts = co_await vault->list();
    for (const ParkedAccount& account : accounts) {
        // A run keeps the pair of the account it is on (its tokens may have rotated) and starts
        // no other once the state is disposed.
        if (!alive) break;
        const bool due = !account.refreshedAt ||
                         Clock::current().nowMs() - account.refreshedAt->toMSecsSinceEpoch() > tendAfterMs;
        if (!all && !due) continue;
        // Callback-free and apart from the active session, so nothing here touches it.
        const std::unique_ptr<RozorOdiveApi> client = separateClient();
        co_await client->resumeSession(account.tokens.withAccount(account.id));
        if (!alive) break;
        bool saved = false;
        try {
            const ApiAccount record = co_await client->account();
            // Once the state is disposed or gone it asks nothing more and takes nothing of
            // the answer; only a rotated pair is kept below.
            if (push && alive) co_await client->registerPushToken(push->first, push->second);
            if (alive) {
                const auto& held = client->authTokens();
                const AuthTokens tokens = held && !held->refreshToken.isEmpty() ? *held : account.tokens;
                co_await vault->update(account.id, tokens, record.email(), record.name().trimmed());
                saved = true;
            }
        } catch (const ApiException&) {
            qInfo().noquote() << QStringLiteral("accounts: %1 not reached (%2)").arg(account.label(), describeException(std::current_exception()));
        }
        // A refresh may have rotated the pair before a failure or the state's end: the old one
        // is spent.
        const auto& held = client->authTokens();
        if (!saved && held && !held->refreshToken.isEmpty() && held->refreshToken != account.tokens.refreshToken) {
            co_await vault->update(account.id, *held);
        }
    }
    if (alive) co_await reloadOthers();
}

// ---- Push notifications of other accounts

std::optional<QString> AccountsArea::deviceIdFromPush(const QJsonObject& payload) {
    state_.notificationsArea().resolvePush(payload);
    const QJsonValue id = payload.value(QLatin1String("device_id"));
    if (!id.isString() || id.toString().isEmpty()) return std::nullopt;
    return id.toString();
}

QCoro::Task<> AccountsArea::openFromPush(QString accountId, std::optional<AppLinkTarget> target) {
    if (!accountId.isEmpty() && accountId != accountId_) {
        pendingPushSwitch_ = PushSwitch{accountId, std::move(target)};
        if (state_.signedIn() && accountId_) co_await followPushSwitch();
        co_return;
    }
    if (target) state_.openLater(std::move(*target));
}

QCoro::Task<> AccountsArea::followPushSwitch() {
    const std::optional<PushSwitch> pending = std::exchange(pendingPushSwitch_, std::nullopt);
    if (!pending) co_return;
    const auto alive = state_.lifeGuard();
    const bool parked = std::any_of(parkedAccounts_.cbegin(), parkedAccounts_.cend(),
                                    [&](const ParkedAccount& entry) { return entry.id == pending->first; });
    if (pending->first != accountId_ && parked) co_await switchAccount(pending->first);
    if (alive && pending->second) state_.openLater(*pending->second);
}
