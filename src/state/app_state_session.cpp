#include "state/app_state.h"

#include "api/rozorodive_api.h"
#include "auth/account_vault.h"
#include "auth/google_auth.h"
#include "state/accounts_area.h"
#include "state/catalogue_area.h"
#include "state/content_area.h"
#include "state/log_failure.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "storage/local_store.h"
#include "stream/screen_cache.h"
#include "util/clock.h"
#include "util/first_failure.h"
#include "util/time_bound.h"

#include <chrono>
#include <vector>

namespace {

// Background work whose refusals are expected; anything else reaches detach's log line.
QCoro::Task<> refusalDropped(QCoro::Task<> work) {
    try {
        co_await std::move(work);
    } catch (const ApiException&) {
    }
}

}  // namespace

// ---- Into a session

QCoro::Task<> AppState::enterSignedIn() {
    const auto alive = lifeGuard();
    alive.require();
    // Who signed out before need not be who signs in now: nothing of theirs may label, park or
    // drop the new session while its own record is on the way.
    forgetIdentity();
    std::exception_ptr failure;
    try {
        co_await bootstrap();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // Without a session the sign-in itself failed; with one, the shell offers the retry.
    if (!alive || !signedIn_ || !api_.authTokens()) std::rethrow_exception(failure);
    qInfo().noquote() << QStringLiteral("sign-in: first load failed (%1)").arg(describeException(failure));
}

void AppState::enterResumed(const QString& failureLog) {
    signedIn_ = true;
    detach(logFailure(bootstrap(), failureLog), QStringLiteral("session"));
}

QCoro::Task<> AppState::bootstrap() {
    // A disposed state starts no session of its own.
    if (disposed_) co_return;
    signedIn_ = true;
    rememberSignedIn();
    accounts_->tendOthersSoon();
    const auto session = sessionGuard();
    try {
        co_await loadWave(LoadWave::first);
        // A sign-out or switch during the first wave: the lists are the next session's to load.
        if (session) co_await loadWave(LoadWave::second);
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
    // Each area's third wave guards itself and handles its own failures.
    for (const auto& area : areas_) detach(area->loadForSession(LoadWave::third), QStringLiteral("first load"));
}

QCoro::Task<> AppState::loadWave(LoadWave wave) {
    FirstFailure loads;
    std::vector<QCoro::Task<FirstFailure::Outcome<void>>> running;
    for (const auto& area : areas_) running.push_back(loads.watch(area->loadForSession(wave)));
    for (auto& load : running) co_await std::move(load);
    loads.rethrow();
}

QCoro::Task<> AppState::retryFirstLoad() {
    firstLoadFailed_ = false;
    devicesLoaded_ = false;
    notifyListeners();
    co_await logFailure(bootstrap(), QStringLiteral("restore: retry failed"));
}

QCoro::Task<> AppState::refresh() {
    const auto alive = lifeGuard();
    if (!signedIn_) {
        co_await Clock::current().sleep(std::chrono::milliseconds(signedOutRefreshMs));
        if (alive) alive->notifyListeners();
        co_return;
    }
    if (!alive) co_return;
    detach(content_->loadIncidents(true), QStringLiteral("content"));
    try {
        co_await loadWave(LoadWave::second);
    } catch (const ApiException&) {
    }
}

QCoro::Task<bool> AppState::tryRestore() {
    const auto alive = lifeGuard();
    if (!alive) co_return false;
    const std::shared_ptr<AccountVault> vault = vault_;
    QList<ParkedAccount> parked = co_await vault->list();
    if (!alive) co_return false;
    accounts_->keepParked(std::move(parked));
    bool stored = false;
    try {
        stored = co_await api_.restoreSession();
    } catch (...) {
        co_return false;   // whatever kept the stored session from being read: none restored
    }
    if (!alive) co_return false;
    if (!stored) co_return co_await accounts_->resumeFirstParked();
    const std::optional<QString> id = api_.authTokens() ? api_.authTokens()->accountId : std::nullopt;
    co_await accounts_->showRestoredCard(id);
    if (!alive) co_return false;
    enterResumed(QStringLiteral("restore: first load failed"));
    co_return true;
}

QCoro::Task<> AppState::ensureFreshAccess() { return api_.ensureFreshAccess(); }

QCoro::Task<> AppState::bootstrapForViewer() {
    if (disposed_) co_return;
    viewerProcess_ = true;
    signedIn_ = true;
    FirstFailure first;
    auto catalogue = first.watch(catalogue_->loadCatalog());
    auto devices = first.watch(phones_->loadDevices());
    const auto alive = lifeGuard();
    co_await std::move(catalogue);
    co_await std::move(devices);
    first.rethrow();
    if (!alive) co_return;
    detach(preferences_->ensurePreferences(), QStringLiteral("preferences"));
    notifyListeners();
}

void AppState::rememberSignedIn() {
    detach(LocalStore::write(LocalStore::onboardingSeen, QStringLiteral("1")), QStringLiteral("sign-in"));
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
    if (signOut && accounts_->accountId()) {
        co_await accounts_->dropActiveCard();
        if (!alive) co_return;
    }
    signedIn_ = false;
    accounts_->markUnloaded();
    devicesLoaded_ = false;
    firstLoadFailed_ = false;
    emit viewersCloseWanted();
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

    for (const auto& area : areas_) area->resetForSessionEnd();
    detach(screenCache_->clear(), QStringLiteral("screen cache"));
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
    const QString name = accounts_->displayName();
    if (accounts_->accountId()) {
        co_await accounts_->dropActiveCard();
        if (!alive) co_return;
    }
    co_await closeSession(false);
    if (!alive) co_return;
    notifyListeners();
    const bool tookOver = co_await accounts_->continueWithNextAccount(name);
    if (!alive) co_return;
    if (!tookOver) emit loginWanted(LoginReason::sessionLost);
}

QCoro::Task<> AppState::handleSessionRevoked() {
    if (!active()) co_return;
    // The client then reports the session signed out, which ends it here.
    co_await api_.forceSignOut();
}

QCoro::Task<> AppState::logoutBounded(QString failureLog) {
    // A disposed state starts no request, this one included.
    if (disposed_) co_return;
    // The client takes its pair as the call starts, before the session is ended locally.
    QCoro::Task<> told = api_.logout(accounts_->pushToken());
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
    const QString name = accounts_->displayName();
    detach(logoutBounded(QStringLiteral("sign-out: server not told (%1)")), QStringLiteral("sign-out"));
    const auto alive = lifeGuard();
    co_await endSession(true);
    if (!alive) co_return false;
    co_return co_await accounts_->continueWithNextAccount(name);
}

// ---- Realtime

void AppState::startRealtime() {
    // The account's one channel is the main window's; a phone window never opens a second.
    if (viewerProcess_ || !makeRealtimeChannel_ || realtimeChannel_) return;
    // The channel may outlive the state by its own dispose: every handler asks the guard first.
    const auto alive = lifeGuard();
    RealtimeChannel::Handlers handlers;
    handlers.onConnectionChanged = [alive](bool connected) {
        if (!alive) return;
        alive->realtimeConnected_ = connected;
        alive->notifyListeners();
    };
    handlers.onReconnected = [alive] {
        if (alive) detach(refusalDropped(alive->phones().loadDevices()), QStringLiteral("realtime"));
    };
    handlers.onRevoked = [alive] {
        if (alive) detach(alive->handleSessionRevoked(), QStringLiteral("session"));
    };
    handlers.token = [alive](bool forceRefresh) -> QCoro::Task<std::optional<QString>> {
        if (!alive) return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
        return alive->api().realtimeToken(forceRefresh);
    };
    realtimeChannel_ = makeRealtimeChannel_(std::move(handlers));
    if (!realtimeChannel_) return;
    realtimeSubscription_ =
        QObject::connect(realtimeChannel_.get(), &RealtimeChannel::eventReceived, this, &AppState::handleRealtimeEvent);
    detach(realtimeChannel_->connect(), QStringLiteral("realtime"));
}
