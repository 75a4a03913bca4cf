#include "state/app_state.h"

#include "api/rozorodive_api.h"
#include "auth/account_vault.h"
#include "platform/google_auth.h"
#include "records/api_account.h"
#include "records/api_payment_method.h"
#include "state/log_failure.h"
#include "storage/local_store.h"
#include "stream/screen_cache.h"
#include "util/clock.h"
#include "util/first_failure.h"
#include "util/time_bound.h"

#include <chrono>

namespace {

// Background work whose refusals are expected; anything else reaches detach's log line.
QCoro::Task<> refusalDropped(QCoro::Task<> work) {
    try {
        co_await std::move(work);
    } catch (const ApiException&) {
    }
}

}  // namespace

// ---- Bootstrap

QCoro::Task<> AppState::bootstrap() {
    // A disposed state starts no session of its own.
    if (disposed_) co_return;
    signedIn_ = true;
    rememberSignedIn();
    tendOthersSoon();
    const auto session = sessionGuard();
    try {
        {
            FirstFailure wave;
            auto catalogue = wave.watch(loadCatalog());
            auto account = wave.watch(loadAccount());
            co_await std::move(catalogue);
            co_await std::move(account);
            wave.rethrow();
        }
        // A sign-out or switch during the first wave: the lists are the next session's to load.
        if (session) co_await loadAccountLists();
    } catch (...) {
        // Only the session that failed is marked; a later one keeps its own first load.
        if (session && !session->devicesLoaded_) {
            session->devicesLoaded_ = true;
            session->firstLoadFailed_ = true;
            session->notifyListeners();
        }
        throw;
    }
    // A sign-out or switch may have come while the waves ran.
    if (!session) co_return;
    startRealtime();
    notifyListeners();

    detach(loadIncidents(true), QStringLiteral("incidents"));
    detach(loadSavedProxies(), QStringLiteral("proxies"));
    detach(ensurePreferences(), QStringLiteral("preferences"));
    detach(flushPushToken(), QStringLiteral("push"));
    detach(ensureRegionLatency(), QStringLiteral("latency"));
    detach(loadPaymentsThenBilling(), QStringLiteral("payments"));
}

QCoro::Task<> AppState::loadPaymentsThenBilling() {
    const auto alive = lifeGuard();
    co_await refusalDropped(loadPaymentOptions());
    if (alive) co_await startPlayBilling();
}

QCoro::Task<> AppState::retryFirstLoad() {
    firstLoadFailed_ = false;
    devicesLoaded_ = false;
    notifyListeners();
    co_await logFailure(bootstrap(), QStringLiteral("restore: retry failed"));
}

QCoro::Task<> AppState::refresh() {
    if (!signedIn_) {
        const auto alive = lifeGuard();
        co_await Clock::current().sleep(std::chrono::milliseconds(signedOutRefreshMs));
        if (alive) alive->notifyListeners();
        co_return;
    }
    detach(loadIncidents(true), QStringLiteral("incidents"));
    try {
        co_await loadAccountLists();
    } catch (const ApiException&) {
    }
}

// The phones and the account's lists side by side; all finish before the first failure is raised.
QCoro::Task<> AppState::loadAccountLists() {
    FirstFailure lists;
    auto devices = lists.watch(loadDevices());
    auto notifications = lists.watch(loadNotifications());
    auto invitations = lists.watch(loadInvitations());
    auto offers = lists.watch(loadOwnershipOffers());
    auto tickets = lists.watch(loadSupportTickets());
    co_await std::move(devices);
    co_await std::move(notifications);
    co_await std::move(invitations);
    co_await std::move(offers);
    co_await std::move(tickets);
    lists.rethrow();
}

QCoro::Task<bool> AppState::tryRestore() {
    const auto alive = lifeGuard();
    if (!alive) co_return false;
    const std::shared_ptr<AccountVault> vault = vault_;
    QList<ParkedAccount> parked = co_await vault->list();
    if (!alive) co_return false;
    parkedAccounts_ = std::move(parked);
    bool stored = false;
    try {
        stored = co_await api_.restoreSession();
    } catch (...) {
        co_return false;   // whatever kept the stored session from being read: none restored
    }
    if (!alive) co_return false;
    if (!stored) {
        if (parkedAccounts_.isEmpty()) co_return false;
        co_return co_await resume(parkedAccounts_.first());
    }
    accountName_.clear();
    accountEmail_.clear();
    const std::optional<QString> id = api_.authTokens() ? api_.authTokens()->accountId : std::nullopt;
    co_await showCard(id);
    if (!alive) co_return false;
    signedIn_ = true;
    detach(logFailure(bootstrap(), QStringLiteral("restore: first load failed")), QStringLiteral("restore"));
    co_return true;
}

QCoro::Task<> AppState::bootstrapForViewer() {
    if (disposed_) co_return;
    viewerProcess_ = true;
    signedIn_ = true;
    FirstFailure first;
    auto catalogue = first.watch(loadCatalog());
    auto devices = first.watch(loadDevices());
    const auto alive = lifeGuard();
    co_await std::move(catalogue);
    co_await std::move(devices);
    first.rethrow();
    if (!alive) co_return;
    detach(ensurePreferences(), QStringLiteral("preferences"));
    notifyListeners();
}

void AppState::rememberSignedIn() {
    detach(LocalStore::write(LocalStore::onboardingSeen, QStringLiteral("1")), QStringLiteral("sign-in"));
}

// ---- The account record

QCoro::Task<> AppState::loadAccount() {
    const auto session = sessionGuard();
    if (!session) co_return;
    const ApiAccount account = co_await api_.account();
    if (!session) co_return;
    applyAccount(account);
    twoFactorEnabled_ = account.twofactorEnabled();
    emailTwoFactorEnabled_ = account.twofactorEmailEnabled();
    emailVerified_ = account.emailVerified();
    passkeyCount_ = account.passkeyCount();
    accountLoaded_ = true;
    notifyListeners();
    try {
        const QList<ApiPaymentMethod> methods = co_await api_.paymentMethods();
        if (!session) co_return;
        cardLabel_ = methods.isEmpty() ? QStringLiteral("None")
                                       : methods.first().brand() + QStringLiteral(" ·· ") + methods.first().last4();
    } catch (const ApiException&) {
    }
}

void AppState::applyAccount(const ApiAccount& account) {
    if (const std::optional<QString> id = account.id(); id && !id->isEmpty()) {
        accountId_ = *id;
        detach(api_.tagAccount(*id), QStringLiteral("api"));
        const bool parked = std::any_of(parkedAccounts_.cbegin(), parkedAccounts_.cend(),
                                        [&](const ParkedAccount& entry) { return entry.id == *id; });
        if (parked) detach(unparkActive(*id), QStringLiteral("accounts"));
        if (pendingPushSwitch_) detach(followPushSwitch(), QStringLiteral("accounts"));
    }
    if (account.json().contains(QLatin1String("email"))) accountEmail_ = account.email();
    if (account.json().contains(QLatin1String("number"))) accountNumber_ = account.number();
    if (account.json().contains(QLatin1String("has_password"))) hasPassword_ = account.hasPassword();
    if (account.json().contains(QLatin1String("date_of_birth_required"))) dateOfBirthRequired_ = account.dateOfBirthRequired();
    if (account.json().contains(QLatin1String("name"))) accountName_ = account.name().trimmed();

    const std::optional<QString> etag = account.avatarEtag();
    if (etag != avatarEtag_) avatarEtag_ = etag;
    if (!etag) {
        avatarBytes_.reset();
        avatarBytesEtag_.reset();
    } else if (avatarBytesEtag_ != etag || !avatarBytes_) {
        detach(fetchAvatar(), QStringLiteral("account"));
    }
    saveCard();
}

QCoro::Task<> AppState::unparkActive(QString id) {
    const auto alive = lifeGuard();
    const ChainLink link(tendingChain_);
    co_await link.turn();
    if (!alive) co_return;
    const std::shared_ptr<AccountVault> vault = vault_;
    co_await vault->take(std::move(id));
    if (alive) co_await reloadOthers();
}

QCoro::Task<> AppState::fetchAvatar() {
    if (avatarFetching_ || !active()) co_return;
    avatarFetching_ = true;
    const std::optional<QString> tag = avatarEtag_;
    const auto alive = lifeGuard();
    const auto session = sessionGuard();
    std::exception_ptr failure;
    try {
        const std::optional<QByteArray> bytes = co_await api_.avatar();
        if (session && bytes && !bytes->isEmpty()) {
            avatarBytes_ = *bytes;
            avatarBytesEtag_ = tag;
            saveCard();
            notifyListeners();
        }
    } catch (const ApiException&) {
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) alive->avatarFetching_ = false;
    if (failure) std::rethrow_exception(failure);
}

// ---- Push token

QCoro::Task<> AppState::registerPushToken(QString token, QString platform) {
    if (token.isEmpty()) co_return;
    pushToken_ = token;
    if (!signedIn_) {
        qInfo().noquote() << QStringLiteral("push: token held until sign-in");
        co_return;
    }
    const auto session = sessionGuard();
    if (!session) co_return;   // disposed: nothing more is sent
    try {
        co_await api_.registerPushToken(platform, token);
    } catch (const ApiException& error) {
        qInfo().noquote() << QStringLiteral("push: server refused the token (%1 %2)").arg(error.status()).arg(error.code());
        co_return;
    }
    if (!session) co_return;
    const std::optional<QString> before = std::exchange(registeredPushToken_, token);
    qInfo().noquote() << QStringLiteral("push: token registered with the server");
    if (before != token) detach(registerPushForOthers(platform, token), QStringLiteral("accounts"));
}

QCoro::Task<> AppState::flushPushToken() {
    if (pushToken_) co_await registerPushToken(*pushToken_);
}

// ---- Ending a session

QCoro::Task<> AppState::endSession(bool signOut) {
    // First, so loaders of the ending session that answer later drop their results.
    ++sessionEpoch_;
    const auto alive = lifeGuard();
    const QPointer<RozorOdiveApi> client(&api_);
    std::exception_ptr failure;
    try {
        co_await closeSession(signOut);
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever happened meanwhile (even this state going away), an account leaving for good
    // leaves no tokens behind for the next start to restore.
    if (signOut && client) co_await client->signOut();
    if (failure) std::rethrow_exception(failure);
    if (alive) alive->notifyListeners();
}

QCoro::Task<> AppState::closeSession(bool signOut) {
    const auto alive = lifeGuard();
    if (signOut && accountId_) {
        co_await dropCard(*accountId_);
        if (!alive) co_return;
    }
    signedIn_ = false;
    accountLoaded_ = false;
    devicesLoaded_ = false;
    firstLoadFailed_ = false;
    closeViewers();
    co_await GoogleAuth::signOut();
    if (!alive) co_return;

    QObject::disconnect(realtimeSubscription_);
    realtimeSubscription_ = {};
    if (std::unique_ptr<RealtimeChannel> channel = std::move(realtimeChannel_)) {
        co_await channel->dispose();
        // It may be ending from inside one of its own signals.
        channel.release()->deleteLater();
        if (!alive) co_return;
    }
    realtimeConnected_ = true;

    resetSessionAreas();
    detach(screenCache_->clear(), QStringLiteral("screen cache"));
    avatarBytes_.reset();
    avatarBytesEtag_.reset();
    avatarEtag_.reset();
    dropPrivateData();
}

void AppState::dropPrivateData() {
    // The next account must never see this one's money or security details, not even while
    // its own load is on the way.
    cardLabel_.clear();
    hasPassword_ = true;
    twoFactorEnabled_ = false;
    emailTwoFactorEnabled_ = false;
    emailVerified_ = true;
    passkeyCount_ = 0;
}

QCoro::Task<> AppState::loseSession() {
    if (!active()) co_return;
    if (viewerProcess_ || api_.tokenRequester) {
        // A phone window's session belongs to the main window, which decides what follows.
        signedIn_ = false;
        notifyListeners();
        co_return;
    }
    // Ended from here on, before the first wait (the epoch rises here, not in endSession):
    // loaders of this session drop their answers, and a second report of the same loss finds
    // nothing left to end or hand over.
    ++sessionEpoch_;
    signedIn_ = false;
    const auto alive = lifeGuard();
    const QString name = displayName();
    if (accountId_) {
        co_await dropCard(*accountId_);
        if (!alive) co_return;
    }
    co_await closeSession(false);
    if (!alive) co_return;
    notifyListeners();
    const bool tookOver = co_await continueWithNextAccount(name);
    if (!alive) co_return;
    if (!tookOver && toLogin) toLogin();
}

QCoro::Task<> AppState::handleSessionRevoked() {
    if (!active()) co_return;
    // The client then reports the session signed out, which ends it here.
    co_await api_.forceSignOut();
}

QCoro::Task<> AppState::logoutBounded(QString failureLog) {
    // The client takes its pair as the call starts, before the session is ended locally.
    QCoro::Task<> told = api_.logout(pushToken_);
    try {
        const auto done = co_await withinTime(std::move(told), std::chrono::milliseconds(logoutBoundMs));
        if (!done) qInfo().noquote() << failureLog.arg(QStringLiteral("timed out"));
    } catch (...) {
        qInfo().noquote() << failureLog.arg(describeException(std::current_exception()));
    }
}

QCoro::Task<> AppState::signOutApp(bool sessionEnded) {
    std::optional<QCoro::Task<>> told;
    if (!sessionEnded) told.emplace(logoutBounded(QStringLiteral("sign-out: server not told (%1)")));
    co_await endSession(true);
    if (told) co_await std::move(*told);
}

QCoro::Task<bool> AppState::signOutAndContinue() {
    const QString name = displayName();
    detach(logoutBounded(QStringLiteral("sign-out: server not told (%1)")), QStringLiteral("sign-out"));
    const auto alive = lifeGuard();
    co_await endSession(true);
    if (!alive) co_return false;
    co_return co_await continueWithNextAccount(name);
}

// ---- Realtime

void AppState::startRealtime() {
    if (!makeRealtimeChannel || realtimeChannel_) return;
    // The channel may outlive the state by its own dispose: every handler asks the guard first.
    const auto alive = lifeGuard();
    RealtimeChannel::Handlers handlers;
    handlers.onConnectionChanged = [alive](bool connected) {
        if (!alive) return;
        alive->realtimeConnected_ = connected;
        alive->notifyListeners();
    };
    handlers.onReconnected = [alive] {
        if (alive) detach(refusalDropped(alive->loadDevices()), QStringLiteral("realtime"));
    };
    handlers.onRevoked = [alive] {
        if (alive) detach(alive->handleSessionRevoked(), QStringLiteral("session"));
    };
    handlers.token = [alive](bool forceRefresh) -> QCoro::Task<std::optional<QString>> {
        if (!alive) return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
        return alive->api().realtimeToken(forceRefresh);
    };
    realtimeChannel_ = makeRealtimeChannel(std::move(handlers));
    if (!realtimeChannel_) return;
    detach(realtimeChannel_->connect(), QStringLiteral("realtime"));
}
