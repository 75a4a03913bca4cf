#pragma once

#include "api/api_exception.h"
#include "auth/app_link_target.h"
#include "models/app_release.h"
#include "state/session_outcomes.h"
#include "state/session_roads.h"
#include "state/state_area.h"
#include "state/state_change.h"
#include "state/state_guard.h"
#include "state/theme_choice_source.h"
#include "stream/realtime_channel.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

class AccountVault;
class AccountsArea;
class CatalogueArea;
class ContentArea;
class FilesArea;
class LocalFlagsArea;
class NotificationsArea;
class PhonesArea;
class PreferencesArea;
class PreviewsArea;
class ProxiesArea;
class RozorOdiveApi;
class ScreenCache;
class SharingArea;
class SignInArea;
class StreamSettingsArea;
class SubscriptionsArea;
class SupportArea;
class WalletArea;
class WebRtcEnvironment;

// The one observable state of a process: the signed-in account's data and the operations
// that change it. Screens read it through AppScope and change the account only through it.
//
// AppState keeps the session (its epoch, signed in, disposed), the rules below, changed() and
// the roads into and out of a session. Everything else lives in areas of its own
// (state.phones(), …; src/state/README.md says which), which notify through the state.
//
// Every operation keeps the same rules: account work runs only while signed in and not
// disposed; an answer that arrives after its session ended is dropped; changes are applied
// optimistically and undone when the service refuses; a route the service lacks switches its
// feature off; background work swallows its own refusals; every change notifies. Every
// coroutine takes lifeGuard() or sessionGuard() before its first wait and tests it after each.
class AppState : public ThemeChoiceSource, private SessionRoads {
    Q_OBJECT
public:
    // Installs the client callbacks on `api`, which must outlive the state.
    explicit AppState(RozorOdiveApi& api, QObject* parent = nullptr);
    ~AppState() override;

    RozorOdiveApi& api() const { return api_; }

    // Emits changed() and changedIn(change) unless disposed, so late answers never reach a
    // disposed state's listeners. Without a change, everything may have changed. A change of
    // some listed records only is told once the event loop's turn ends, together with the other
    // records the turn changed; any other change tells those first.
    void notifyListeners();
    void notifyListeners(const StateChange& change);
    void notifyListeners(StateParts parts) { notifyListeners(StateChange::of(parts)); }
    // Stops timers and the realtime channel and silences notifications; not deletion: work in
    // flight still finishes, and drops its results. A disposed state starts no new work.
    void dispose();
    bool disposed() const { return disposed_; }

    // The parked accounts; memory-only until the creator hands over the shared vault.
    AccountVault& vault() const { return *vault_; }
    std::shared_ptr<AccountVault> sharedVault() const { return vault_; }
    void setVault(std::shared_ptr<AccountVault> vault);
    ScreenCache& screenCache() const { return *screenCache_; }
    // For tests of a save that hangs or fails.
    void replaceScreenCacheForTests(std::unique_ptr<ScreenCache> cache);
    // What the WebRTC sessions of this process share; every session made here is given it.
    WebRtcEnvironment& webRtc() const { return *webRtc_; }

    // ---- The areas

    PhonesArea& phones() const { return *phones_; }
    CatalogueArea& catalogue() const { return *catalogue_; }
    AccountsArea& accounts() const { return *accounts_; }
    SignInArea& signInArea() const { return *signIn_; }
    PreviewsArea& previews() const { return *previews_; }
    StreamSettingsArea& streamSettings() const { return *streamSettings_; }
    PreferencesArea& preferences() const { return *preferences_; }
    LocalFlagsArea& flags() const { return *flags_; }
    SharingArea& sharing() const { return *sharing_; }
    ContentArea& content() const { return *content_; }
    WalletArea& wallet() const { return *wallet_; }
    SubscriptionsArea& subscriptions() const { return *subscriptions_; }
    SupportArea& support() const { return *support_; }
    ProxiesArea& proxies() const { return *proxies_; }
    FilesArea& files() const { return *files_; }
    NotificationsArea& notificationsArea() const { return *notifications_; }
    // Adds an area of its own to the state, which keeps it: its session loads and resets run
    // with those of the areas before it.
    template <typename Area>
    Area& addArea(std::unique_ptr<Area> area) {
        Area& added = *area;
        areas_.push_back(std::move(area));
        return added;
    }

    // ---- The session

    bool signedIn() const { return signedIn_; }
    bool devicesLoaded() const { return devicesLoaded_; }
    bool devicesLoading() const { return signedIn_ && !devicesLoaded_; }
    bool firstLoadFailed() const { return firstLoadFailed_; }
    bool realtimeConnected() const { return realtimeConnected_; }
    quint64 sessionEpoch() const { return sessionEpoch_; }

    // The stored session, else the first parked account; whether one became active.
    QCoro::Task<bool> tryRestore();
    // The shell's retry after a failed first load; never fails.
    QCoro::Task<> retryFirstLoad();
    // Pull-to-refresh of the lists; service failures are dropped.
    QCoro::Task<> refresh();
    // The first load of a phone window: catalogue and phones.
    QCoro::Task<> bootstrapForViewer();
    // Signs out for good: tells the service (at most 3 s) unless it ended the session itself
    // or the state is disposed.
    QCoro::Task<> signOutApp(bool sessionEnded = false);
    // Signs out for good and hands over to the next parked account; whether one took over.
    QCoro::Task<bool> signOutAndContinue();
    // The client's refresh of the access token ahead of its expiry; fails as the refresh does.
    QCoro::Task<> ensureFreshAccess();

    // The user's theme choice, which the palette binding follows; dark until told otherwise.
    ThemeChoice themeChoice() const override { return themeChoice_; }
    // Sets the choice as it is, storing and sending it nowhere (a phone window takes its main
    // window's); notifies when it changed.
    void setThemeChoice(ThemeChoice choice);

    // A link to open once the shell can, taken by the shell from pendingLink().
    void openLater(AppLinkTarget target);
    // The same for the link the program started with, told only to those following the links.
    void setPendingLink(AppLinkTarget target);
    // A share invitation for the shell to open once signed in.
    void setPendingInviteToken(QString token) { pendingInviteToken_ = std::move(token); }
    const std::optional<AppLinkTarget>& pendingLink() const { return pendingLink_; }
    // Takes the pending link out; none when there is none.
    std::optional<AppLinkTarget> takePendingLink();
    const std::optional<QString>& pendingInviteToken() const { return pendingInviteToken_; }
    // Takes the pending invitation out; none when there is none.
    std::optional<QString> takePendingInviteToken() { return std::exchange(pendingInviteToken_, std::nullopt); }

    // A state whose phones have no service behind their streams (a demonstration, the screen
    // gallery): viewers open no stream and show a drawn home screen instead.
    bool demoMode() const { return demoMode_; }
    void setDemoMode(bool demo) { demoMode_ = demo; }

    // A phone viewer opened (true) or went away (false).
    void viewerOpen(bool open);
    int openViewers() const { return openViewers_; }

    // Makes the session's realtime channel; none starts without one. The account's websocket
    // channel unless replaced; phone windows never start one.
    using RealtimeChannelMaker = std::function<std::unique_ptr<RealtimeChannel>(RealtimeChannel::Handlers)>;
    void setRealtimeChannelMaker(RealtimeChannelMaker maker) { makeRealtimeChannel_ = std::move(maker); }
    // Applies one event of the session's realtime channel, which delivers them here in order of
    // arrival; nothing changes while signed out or disposed.
    void handleRealtimeEvent(const RealtimeEvent& event);

    // ---- Local flags and releases

    const std::optional<AppRelease>& release() const { return release_; }
    // Set once the service refuses this version; never cleared while the process runs.
    bool updateRequired() const { return updateRequired_; }
    // The release that an update-required refusal describes, over what was known before.
    static AppRelease releaseAfterRefusal(const ApiException& error, const std::optional<AppRelease>& known);

    // ---- Rules shared by every area

    using Guard = StateGuard;
    // The state still exists and is not disposed.
    Guard lifeGuard() { return StateGuard::life(*this); }
    // ...and the session that was current when it was taken is still signed in.
    Guard sessionGuard() { return StateGuard::session(*this); }
    // Account data may be loaded or applied now.
    bool active() const { return signedIn_ && !disposed_; }
    // `since` is set and less than `span` ago by the clock.
    static bool lessThanAgo(const std::optional<QDateTime>& since, std::chrono::seconds span);

    // Raises StateDisposed on a disposed state, changing and sending nothing. Otherwise applies
    // `change` and notifies `what`, then awaits `call`. When the service refuses, `restore`
    // runs (it finds its record anew and leaves it alone when gone), listeners hear of it,
    // `reread` fetches the record from the service (its own refusal is dropped) and the
    // refusal is raised again for the screen to word. The steps are named locals (lvalues
    // only), which the task copies: a closure built inside a co_await expression was destroyed
    // twice by GCC 12, and the pattern stays.
    template <typename Change, typename Call, typename Restore, typename Reread>
    std::invoke_result_t<Call&> optimistic(const StateChange& what, Change& change, Call& call, Restore& restore,
                                           Reread& reread) {
        return optimisticSteps(what, std::function<void()>(change), std::function<std::invoke_result_t<Call&>()>(call),
                               std::function<void()>(restore), std::function<QCoro::Task<>()>(reread));
    }

    template <typename T>
    using Routed = std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>;
    // Awaits `call`; when the service lacks its route, the area's `feature` switch (a member of
    // an area of this state) turns off and the answer is none instead of a failure.
    template <typename T>
    QCoro::Task<Routed<T>> unlessRouteMissing(bool& feature, QCoro::Task<T> call);

signals:
    // changed() is ThemeChoiceSource's: every change of the state's data. changedIn() follows
    // it with what changed.
    void changedIn(const StateChange& change);
    // A realtime event asks the lists of areas that follow the account to be loaded again, or
    // (readElsewhereWanted) a read marker from another device, with the whole frame, to be
    // applied to the notifications. Emitted only while signed in and not disposed.
    void notificationsReloadWanted();
    void readElsewhereWanted(const QJsonObject& frame);
    void supportTicketsReloadWanted();
    void invitationsReloadWanted();
    void ownershipOffersReloadWanted();
    void walletReloadWanted();
    // The main window shows the shell afresh after an account change, or the sign-in entry;
    // the app frame words why.
    void homeWanted(const HomeReason& why);
    void loginWanted(LoginReason why);
    // A session ends: every phone window closes (the main window reaches them).
    void viewersCloseWanted();

private:
    // Tells the records changed in this turn, if any.
    void tellPendingRecords();
    template <typename T>
    QCoro::Task<T> optimisticSteps(StateChange what, std::function<void()> change, std::function<QCoro::Task<T>()> call,
                                   std::function<void()> restore, std::function<QCoro::Task<>()> reread);

    // ---- Reaching every area

    // Runs the areas' loads of `wave` side by side; all finish before the first failure is raised.
    QCoro::Task<> loadWave(LoadWave wave);
    // ---- The session's roads for the areas that move it (SessionRoads)

    QCoro::Task<> enterSignedIn() override;
    void enterResumed(const QString& failureLog) override;
    QCoro::Task<> endSession(bool signOut) override;
    void forgetIdentity() override;
    void forgetPhone(const QString& id) override;
    void devicesListed() override;
    void setRelease(AppRelease release) override;

    // ---- Into and out of a session

    // The three-wave first load of a session; a disposed state starts none.
    QCoro::Task<> bootstrap();
    // The local steps of endSession, between raising the epoch and the client's sign-out.
    QCoro::Task<> closeSession(bool signOut);
    QCoro::Task<> loseSession();
    QCoro::Task<> handleSessionRevoked();
    void startRealtime();
    void applyNotification(const NotificationEvent& event);

    // Tells the service the session ended, with the pair the client holds now, at most 3 s;
    // never fails. A disposed state tells it nothing.
    QCoro::Task<> logoutBounded(QString failureLog);
    void rememberSignedIn();
    // Ends the channel without waiting: it lives until its own dispose has finished.
    static void retire(std::unique_ptr<RealtimeChannel> channel);

    // ---- Client callbacks

    void installCallbacks();
    void handleUpdateRequired(const ApiException& error);

    // Milliseconds: the logout bound and the signed-out refresh wait.
    static constexpr int logoutBoundMs = 3000;
    static constexpr int signedOutRefreshMs = 700;

    RozorOdiveApi& api_;
    std::shared_ptr<AccountVault> vault_;
    std::unique_ptr<ScreenCache> screenCache_;
    std::unique_ptr<WebRtcEnvironment> webRtc_;

    // The areas, in the order their session loads and resets run; the named ones point into it.
    std::vector<std::unique_ptr<StateArea>> areas_;
    CatalogueArea* catalogue_ = nullptr;
    AccountsArea* accounts_ = nullptr;
    PhonesArea* phones_ = nullptr;
    SignInArea* signIn_ = nullptr;
    PreviewsArea* previews_ = nullptr;
    StreamSettingsArea* streamSettings_ = nullptr;
    PreferencesArea* preferences_ = nullptr;
    LocalFlagsArea* flags_ = nullptr;
    SharingArea* sharing_ = nullptr;
    ContentArea* content_ = nullptr;
    WalletArea* wallet_ = nullptr;
    SubscriptionsArea* subscriptions_ = nullptr;
    ProxiesArea* proxies_ = nullptr;
    FilesArea* files_ = nullptr;
    SupportArea* support_ = nullptr;
    NotificationsArea* notifications_ = nullptr;

    // The session
    bool signedIn_ = false;
    bool devicesLoaded_ = false;
    bool firstLoadFailed_ = false;
    bool realtimeConnected_ = true;
    quint64 sessionEpoch_ = 0;
    bool disposed_ = false;
    // The records changed in this turn of the event loop, not told yet.
    std::optional<StateChange> pendingRecords_;
    bool viewerProcess_ = false;   // a phone window: borrows its session from the main window
    std::optional<AppLinkTarget> pendingLink_;
    std::optional<QString> pendingInviteToken_;
    int openViewers_ = 0;
    bool demoMode_ = false;

    // Local flags and releases
    ThemeChoice themeChoice_ = ThemeChoice::dark;
    std::optional<AppRelease> release_;
    bool updateRequired_ = false;

    // Realtime
    RealtimeChannelMaker makeRealtimeChannel_;
    std::unique_ptr<RealtimeChannel> realtimeChannel_;
    QMetaObject::Connection realtimeSubscription_;
};

template <typename T>
QCoro::Task<T> AppState::optimisticSteps(StateChange what, std::function<void()> change,
                                         std::function<QCoro::Task<T>()> call, std::function<void()> restore,
                                         std::function<QCoro::Task<>()> reread) {
    const auto alive = lifeGuard();
    alive.require();
    change();
    notifyListeners(what);
    std::exception_ptr refusal;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await call();
            co_return;
        } else {
            co_return co_await call();
        }
    } catch (const ApiException&) {
        refusal = std::current_exception();
    }
    if (alive) {
        restore();
        alive->notifyListeners(what);
        try {
            co_await reread();
        } catch (const ApiException&) {
            // The refusal is what the screen words; anything else is a fault and goes on.
        }
    }
    std::rethrow_exception(refusal);
}

template <typename T>
QCoro::Task<AppState::Routed<T>> AppState::unlessRouteMissing(bool& feature, QCoro::Task<T> call) {
    const auto alive = lifeGuard();
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(call);
            co_return true;
        } else {
            co_return co_await std::move(call);
        }
    } catch (const ApiException& error) {
        if (!error.isRouteMissing()) throw;
    }
    // The switch lives in an area of the state: untouched once the state is gone or disposed.
    if (alive && feature) {
        feature = false;
        alive->notifyListeners();
    }
    co_return std::nullopt;
}
