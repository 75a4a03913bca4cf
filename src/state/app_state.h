#pragma once

#include "api/api_exception.h"
#include "auth/app_link_target.h"
#include "auth/login_result.h"
#include "auth/parked_account.h"
#include "models/app_release.h"
#include "models/billing_term.h"
#include "models/ownership_transfer.h"
#include "models/plan.h"
#include "models/provision_failure.h"
#include "models/region.h"
#include "models/region_latency.h"
#include "models/reset_mode.h"
#include "models/rozor_odive.h"
#include "records/api_device_login_poll.h"
#include "records/api_device_login_request.h"
#include "records/api_device_login_start.h"
#include "records/api_device_profile.h"
#include "records/api_profile_apply.h"
#include "stream/realtime_channel.h"
#include "util/shared_completion.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

class AccountVault;
class ApiAccount;
class QDate;
class ApiPlan;
class ApiRegion;
class ApiDevice;
class ApiSubscription;
class ApiTransfer;
class ClockTimer;
class LatencyProbe;
class PushTray;
class RealtimeChannel;
class RozorOdiveApi;
class PasskeyAuthenticator;
class ScreenCache;

// Raised by a road into a session (a sign-in) that a disposed state was asked to take, or
// whose state was disposed or deleted while it waited: it started nothing, or enters nothing.
class StateDisposed : public std::runtime_error {
public:
    StateDisposed() : std::runtime_error("the application state was disposed") {}
};

// The one observable state of a process: the signed-in account's data and the operations
// that change it. Screens read it through AppScope and change the account only through it;
// it calls RozorOdiveApi, applies answers and emits changed().
//
// Every operation keeps the same rules: account work runs only while signed in and not
// disposed; an answer that arrives after its session ended is dropped; changes are applied
// optimistically and undone when the service refuses; a route the service lacks switches its
// feature off; background work swallows its own failures; every change notifies.
class AppState : public QObject {
    Q_OBJECT
public:
    // Installs the client callbacks on `api`, which must outlive the state.
    explicit AppState(RozorOdiveApi& api, QObject* parent = nullptr);
    ~AppState() override;

    RozorOdiveApi& api() const { return api_; }

    // Emits changed() unless disposed, so late answers never reach a disposed state's listeners.
    void notifyListeners();
    // Stops timers and the realtime channel and silences notifications; not deletion: work in
    // flight still finishes, and drops its results.
    void dispose();
    bool disposed() const { return disposed_; }

    // A link to open once the shell can, taken by the shell from pendingLink().
    void openLater(AppLinkTarget target);

    // The parked accounts; memory-only until the creator hands over the shared vault.
    AccountVault& vault() const { return *vault_; }
    void setVault(std::shared_ptr<AccountVault> vault);
    ScreenCache& screenCache() const { return *screenCache_; }
    PushTray& tray() const { return *tray_; }

    // Installed by the main window: show the shell afresh with a message, or the sign-in entry.
    std::function<void(const QString& message)> toHome;
    std::function<void()> toLogin;

    // ---- Session and identity

    bool signedIn() const { return signedIn_; }
    bool accountLoaded() const { return accountLoaded_; }
    bool devicesLoaded() const { return devicesLoaded_; }
    bool firstLoadFailed() const { return firstLoadFailed_; }
    bool realtimeConnected() const { return realtimeConnected_; }
    quint64 sessionEpoch() const { return sessionEpoch_; }
    const std::optional<QString>& accountId() const { return accountId_; }
    const QString& accountName() const { return accountName_; }
    const QString& accountEmail() const { return accountEmail_; }
    std::optional<qint64> accountNumber() const { return accountNumber_; }
    bool hasPassword() const { return hasPassword_; }
    bool twoFactorEnabled() const { return twoFactorEnabled_; }
    bool emailTwoFactorEnabled() const { return emailTwoFactorEnabled_; }
    bool emailVerified() const { return emailVerified_; }
    bool dateOfBirthRequired() const { return dateOfBirthRequired_; }
    int passkeyCount() const { return passkeyCount_; }
    const QString& cardLabel() const { return cardLabel_; }
    const std::optional<QByteArray>& avatarBytes() const { return avatarBytes_; }
    const std::optional<QString>& avatarEtag() const { return avatarEtag_; }
    const std::optional<QString>& avatarBytesEtag() const { return avatarBytesEtag_; }
    bool avatarFetching() const { return avatarFetching_; }
    const QList<ParkedAccount>& parkedAccounts() const { return parkedAccounts_; }
    const std::optional<QString>& addingFromAccountId() const { return addingFromAccountId_; }
    using PushSwitch = std::pair<QString, std::optional<AppLinkTarget>>;   // account id, target
    const std::optional<PushSwitch>& pendingPushSwitch() const { return pendingPushSwitch_; }
    const std::optional<AppLinkTarget>& pendingLink() const { return pendingLink_; }
    const std::optional<QString>& pendingInviteToken() const { return pendingInviteToken_; }
    const std::optional<QString>& pushToken() const { return pushToken_; }
    const std::optional<QString>& registeredPushToken() const { return registeredPushToken_; }

    // The trimmed name, or the e-mail address when the name is blank.
    QString displayName() const;
    // The first letters of the first two words of the display name, upper-cased; "?" for none.
    QString initials() const;
    bool identityLoading() const { return signedIn_ && accountEmail_.trimmed().isEmpty(); }
    bool accountLoading() const { return signedIn_ && !accountLoaded_; }
    bool devicesLoading() const { return signedIn_ && !devicesLoaded_; }

    // ---- Local flags and releases

    const std::optional<AppRelease>& release() const { return release_; }
    // Set once the service refuses this version; never cleared while the process runs.
    bool updateRequired() const { return updateRequired_; }

    // ---- Previews and last screen

    // A phone viewer opened (true) or went away (false).
    void viewerOpen(bool open);

    // ---- Catalogue and region latency

    // The built-in catalogue until the service's arrives; in the service's order after that.
    const QList<Plan>& plans() const { return plans_; }
    const QList<Region>& regions() const { return regions_; }
    bool catalogLoaded() const { return catalogAt_.has_value(); }
    // No load has succeeded yet and the latest one failed.
    bool catalogFailed() const { return !catalogAt_ && catalogLastFailed_; }

    // Loads the catalogue unless it is fresh (600 s); callers meanwhile share one load.
    // Never fails.
    QCoro::Task<> ensureCatalogue();
    QCoro::Task<> retryCatalogue();
    // The store's pull-to-refresh: catalogue, regions and wallet together. Service failures
    // are dropped; anything else propagates.
    QCoro::Task<> refreshStore();
    // Reloads the regions alone; never fails.
    QCoro::Task<> refreshRegions();

    static Plan planFrom(const ApiPlan& plan);
    // "Android 14" for "14"; a text that already names Android is kept.
    static QString androidLabel(const QString& version);
    // The plan or region with that id, else the first of the catalogue, else a placeholder:
    // where any plan will do (the upgrade sheet).
    Plan planById(const QString& id) const;
    Region regionByCode(const QString& code) const;
    // For a phone's record: the catalogue's entry, else an id-only placeholder marked unknown,
    // so a phone is never shown with another plan's price or root or another region's name.
    Plan phonePlan(const QString& id) const;
    Region phoneRegion(const QString& code) const;
    // The terms offered for purchase, renewal and term changes (every term with a wire id).
    static QList<BillingTerm> supportedTerms();

    const QHash<QString, RegionLatency>& regionLatency() const { return regionLatency_; }
    // Measures the regions unless measured within 300 s; while a phone viewer is open only
    // for a region picker.
    QCoro::Task<> ensureRegionLatency(bool picker = false);
    // Joins the pass in flight, or starts one beside it when forced.
    QCoro::Task<> measureRegionLatency(bool force = false);

    // Makes the probe of one region; tests point it elsewhere.
    std::function<std::unique_ptr<LatencyProbe>()> makeProbe;

    // ======== Phones: records, loading, actions and provisioning ========
public:
    // The account's phones in the order the service first listed them.
    const QList<RozorOdive>& devices() const { return devices_; }
    const QSet<QString>& goneDeviceIds() const { return goneDeviceIds_; }
    const QSet<QString>& handedOverDeviceIds() const { return handedOverDeviceIds_; }
    // The phone detail page consumes its notice when it leaves.
    void consumeGoneNotice(const QString& id);
    bool refreshingDevices() const { return refreshingDevices_; }
    bool modelEditable() const { return modelEditable_; }
    bool streamSettingsStored() const { return streamSettingsStored_; }
    bool restartScheduleSupported() const { return restartScheduleSupported_; }

    // The listed phone; throws std::out_of_range for an id that is not listed.
    const RozorOdive& device(const QString& id) const;
    // Valid until the next change of the list.
    const RozorOdive* deviceOrNull(const QString& id) const;
    // Fetches a phone that is not listed (a link or mail names it); false when the account
    // cannot see it.
    QCoro::Task<bool> ensureDevice(QString id);
    // Reloads the list; a call while one runs returns at once. Drops the service's refusals.
    QCoro::Task<> refreshDevices();
    void markUsed(const QString& id);
    QList<RozorOdive> byRecentlyUsed() const;

    // The service's state text as a status; exact, anything unknown is offline.
    static DeviceStatus statusOf(const QString& state);

    // Power actions show their target status at once; a refusal re-reads the phone and is
    // raised again. start and powerOff drop the outcome.
    QCoro::Task<> startNow(QString id);
    void start(const QString& id);
    QCoro::Task<> powerOffNow(QString id);
    void powerOff(const QString& id);
    // A refusal also puts back the status the phone showed before.
    QCoro::Task<> restart(QString id);
    // Change nothing locally until the service agrees.
    QCoro::Task<> rename(QString id, QString name);
    QCoro::Task<> setModel(QString id, QString model);
    QCoro::Task<std::pair<ProfileApplyOutcome, QString>> applyDeviceProfile(QString id, QString profileId);
    // Fire and forget: a refusal only shows as the re-read phone.
    void setRoot(const QString& id, bool enabled);
    // A factory reset answers once the phone has been re-read.
    QCoro::Task<ResetMode> resetDevice(QString id, ResetMode mode);
    QCoro::Task<> deleteDevice(QString id);
    // Buys a phone; `idempotencyKey` is the caller's, kept across its own retries.
    QCoro::Task<RozorOdive> createDevice(QString androidVersion, QString coupon, QString idempotencyKey, QString name,
                                         Plan plan, Region region, BillingTerm term);

    const QList<ApiDeviceProfile>& deviceProfiles() const { return deviceProfiles_; }
    bool deviceProfilesLoaded() const { return deviceProfilesLoaded_; }
    bool deviceProfilesSupported() const { return deviceProfilesSupported_; }
    QCoro::Task<> loadDeviceProfiles();
    std::optional<ApiDeviceProfile> profileOf(const RozorOdive& phone) const;

    // Watches a new phone every 400 ms and calls `onReady` once when it is online. The timer
    // is the state's and ends itself (also when the watch is cancelled or replaced): the
    // pointer turns null then.
    QPointer<ClockTimer> provision(const QString& id, std::function<void()> onReady);
    const QHash<QString, ProvisionFailure>& provisionFailures() const { return provisionFailures_; }

protected:
    QCoro::Task<> loadDevices();
    // Builds the record, keeping what was gathered locally, and puts it into the list. Does
    // not notify.
    const RozorOdive& upsert(const ApiDevice& device, const std::optional<ApiSubscription>& subscription);
    QCoro::Task<> syncDevice(QString id, bool handedOver = false);
    void forget(const QString& id);
    void settledBy(const QString& kind, const QJsonObject& payload);
    DeviceStatus settleUpgrade(RozorOdive& phone, DeviceStatus status, bool serverSays = false) const;

    RozorOdive buildRecord(const ApiDevice& device, const std::optional<ApiSubscription>& subscription,
                           const RozorOdive* previous) const;
    RozorOdive* findDevice(const QString& id);
    RozorOdive& listedDevice(const QString& id);
    // Takes the phone out of the list only; loads in flight will not bring it back. Every
    // removal goes through here or forget(), never straight through devices_, or a load that
    // began earlier puts the phone back.
    bool dropDevice(const QString& id);
    // Session end: the phones, their watches and outgoing offers go; the gone and handed-over
    // notices stay. Does not notify.
    void dropSessionDevices();
    QCoro::Task<> powerAction(QString id, DeviceStatus shown, QCoro::Task<QJsonObject> (RozorOdiveApi::*call)(QString));
    QCoro::Task<> rootRequest(QString id, bool enabled);
    QCoro::Task<> deviceProfilesRound();
    void cancelProvision(const QString& id);
    void cancelProvisionWatches();
    static OwnershipTransfer mapTransfer(const ApiTransfer& transfer);

    // Hooks of later areas (pictures, transfers, installs, notifications, sharing, content,
    // wallet).
    void startPreviewFetch(const QString& id, const QString& etag, const std::optional<QDateTime>& capturedAt);
    void startLastScreenLoad(const QString& id);
    void dropTransferQueue(const QString& id);
    void dropInstallQueue(const QString& id);
    void removeNotificationsOf(const QString& id);
    void resolveTransferOffer(const std::optional<QString>& deviceId, const std::optional<QString>& transferId);
    void resolveInvitation(const std::optional<QString>& deviceId, const std::optional<QString>& shareId);
    void resolveRenewal(const QString& deviceId);
    bool walletAvailable() const;
    int previewFetches_ = 0;
    int lastScreenLoads_ = 0;
    QStringList settledNotices_;
    QStringList forgetHooks_;   // "<hook> <id>" for each queue and notification drop

    QList<RozorOdive> devices_;
    QSet<QString> goneDeviceIds_;
    QSet<QString> handedOverDeviceIds_;
    bool refreshingDevices_ = false;
    bool modelEditable_ = true;
    bool streamSettingsStored_ = true;
    bool restartScheduleSupported_ = true;
    QHash<QString, OwnershipTransfer> outgoingOffers_;
    // Each load in flight collects the phones removed meanwhile, so its answer cannot bring
    // them back.
    QList<std::shared_ptr<QSet<QString>>> loadsInFlight_;
    QHash<QString, ClockTimer*> provisionTimers_;
    QHash<QString, ProvisionFailure> provisionFailures_;
    QList<ApiDeviceProfile> deviceProfiles_;
    bool deviceProfilesLoaded_ = false;
    bool deviceProfilesSupported_ = true;
    SingleFlight<void> deviceProfilesLoad_;
    // ======== end of phones ========

public:
    // ==== Session, sign-in and accounts (begin) ====

    // Sign-in roads. Each raises the service's ApiException as it comes; nothing here changes
    // before the client holds a session. A second factor answers its challenge instead.
    QCoro::Task<std::optional<LoginRequiresTwoFactor>> signIn(QString email, QString password);
    QCoro::Task<> verifyTwoFactor(QString challenge, QString code);
    QCoro::Task<> resendLoginCode(QString challenge);
    QCoro::Task<std::optional<LoginRequiresTwoFactor>> signInWithGoogle(QString idToken, QStringList agreements = {});
    // Also raises PasskeyFailed, PasskeyCancelled and PasskeyUnavailable.
    QCoro::Task<> signInWithPasskey(QString email);
    QCoro::Task<> registerAccount(QString email, QString password, QStringList agreements,
                                  std::optional<QDate> dateOfBirth);
    QCoro::Task<> requestPasswordReset(QString email);
    // Sign-in by approval from another device, and approving another device's sign-in.
    QCoro::Task<ApiDeviceLoginStart> startDeviceLogin();
    QCoro::Task<DeviceLoginStatus> pollDeviceLogin(ApiDeviceLoginStart start);
    QCoro::Task<ApiDeviceLoginRequest> deviceLoginRequest(QString requestId);
    QCoro::Task<> approveDeviceLogin(QString requestId, QString userCode);
    QCoro::Task<> denyDeviceLogin(QString requestId);
    // "Orvane Cloud on <host>", or "Orvane Cloud" without a host name.
    static QString deviceLoginName();

    // The stored session, else the first parked account; whether one became active.
    QCoro::Task<bool> tryRestore();
    // The shell's retry after a failed first load; never fails.
    QCoro::Task<> retryFirstLoad();
    // Pull-to-refresh of the lists; service failures are dropped.
    QCoro::Task<> refresh();
    // The first load of a phone window: catalogue and phones, then preferences.
    QCoro::Task<> bootstrapForViewer();

    // Held until signed in, then sent; never fails.
    QCoro::Task<> registerPushToken(QString token, QString platform = QStringLiteral("fcm"));

    // Signs out for good: tells the service (at most 3 s) unless it ended the session itself.
    QCoro::Task<> signOutApp(bool sessionEnded = false);
    // Signs out for good and hands over to the next parked account; whether one took over.
    QCoro::Task<bool> signOutAndContinue();

    // Active plus parked accounts stay below the limit.
    static constexpr int maxAccounts = 5;
    bool canAddAccount() const { return signedIn_ && parkedAccounts_.size() + 1 < maxAccounts; }
    QCoro::Task<> switchAccount(QString id);
    // Parks the active account and signs out, for another to sign in; false when the active
    // account could not be parked (nothing changed then).
    QCoro::Task<bool> beginAddAccount();
    QCoro::Task<> cancelAddAccount();
    // Activates the first parked account after `previousName` signed out.
    QCoro::Task<bool> continueWithNextAccount(QString previousName);
    // Signs a parked account out on the service and forgets it.
    QCoro::Task<> removeOtherAccount(QString id);

    // A push notification of `accountId` was opened.
    QCoro::Task<> openFromPush(QString accountId, std::optional<AppLinkTarget> target);
    std::optional<QString> deviceIdFromPush(const QJsonObject& payload);

    // The authenticator that signs a passkey challenge for `email`: by default the development
    // one under tests, else the platform's.
    std::function<std::unique_ptr<PasskeyAuthenticator>(const QString& email)> makeAuthenticator;

    // Makes the session's realtime channel; none starts without it.
    std::function<std::unique_ptr<RealtimeChannel>(RealtimeChannel::Handlers)> makeRealtimeChannel;

    // ==== Session, sign-in and accounts (end) ====

signals:
    void changed();

protected:
    // ---- Rules shared by every area

    // Taken before a wait, tested after it: whether the answer may still be applied.
    class Guard {
    public:
        explicit operator bool() const;
        AppState* operator->() const { return state_; }
        // Raises StateDisposed unless the guard still holds.
        void require() const;

    private:
        friend class AppState;
        Guard(AppState* state, std::optional<quint64> epoch) : state_(state), epoch_(epoch) {}
        QPointer<AppState> state_;
        std::optional<quint64> epoch_;
    };
    // The state still exists and is not disposed.
    Guard lifeGuard() { return Guard(this, std::nullopt); }
    // ...and the session that was current when it was taken is still signed in.
    Guard sessionGuard() { return Guard(this, sessionEpoch_); }
    // Account data may be loaded or applied now.
    bool active() const { return signedIn_ && !disposed_; }
    // `since` is set and less than `span` ago by the clock.
    static bool lessThanAgo(const std::optional<QDateTime>& since, std::chrono::seconds span);

    // Applies `change` and notifies, then awaits `call`. When the service refuses, `restore`
    // runs (it finds its record anew and leaves it alone when gone), listeners hear of it,
    // `reread` fetches the record from the service (its own failure is dropped) and the
    // refusal is raised again for the screen to word. The steps are named locals (lvalues only):
    // GCC 12 destroys a closure built inside a co_await expression twice, freeing its captures
    // twice, so that form does not compile. The task keeps its own copies.
    template <typename Change, typename Call, typename Restore, typename Reread>
    std::invoke_result_t<Call&> optimistic(Change& change, Call& call, Restore& restore, Reread& reread) {
        return optimisticSteps(std::function<void()>(change), std::function<std::invoke_result_t<Call&>()>(call),
                               std::function<void()>(restore), std::function<QCoro::Task<>()>(reread));
    }
    template <typename T>
    QCoro::Task<T> optimisticSteps(std::function<void()> change, std::function<QCoro::Task<T>()> call,
                                   std::function<void()> restore, std::function<QCoro::Task<>()> reread);

    template <typename T>
    using Routed = std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>;
    // Awaits `call`; when the service lacks its route, the area's `feature` switch (a member of
    // this state) turns off and the answer is none instead of a failure.
    template <typename T>
    QCoro::Task<Routed<T>> unlessRouteMissing(bool& feature, QCoro::Task<T> call);

    // Ends the channel without waiting: it lives until its own dispose has finished.
    static void retire(std::unique_ptr<RealtimeChannel> channel);

    // ---- Calls into areas built later

    QCoro::Task<> loadRelease();
    QCoro::Task<> loadWallet();
    int releaseLoads_ = 0;

    // ==== Session, sign-in and accounts (begin) ====

    QCoro::Task<> enterSignedIn();
    QCoro::Task<> bootstrap();
    QCoro::Task<> loadAccountLists();
    QCoro::Task<> loadPaymentsThenBilling();
    QCoro::Task<> loadAccount();
    void applyAccount(const ApiAccount& account);
    QCoro::Task<> unparkActive(QString id);
    QCoro::Task<> fetchAvatar();
    QCoro::Task<> flushPushToken();
    QCoro::Task<> endSession(bool signOut);
    // The local steps of endSession, between raising the epoch and the client's sign-out.
    QCoro::Task<> closeSession(bool signOut);
    QCoro::Task<> loseSession();
    QCoro::Task<> handleSessionRevoked();
    void startRealtime();
    // Account data that must not outlive its session: money and security. The areas that load
    // such data reset it here.
    void dropPrivateData();
    // Tells the service the session ended, with the pair the client holds now, at most 3 s;
    // never fails.
    QCoro::Task<> logoutBounded(QString failureLog);
    void rememberSignedIn();

    QCoro::Task<bool> parkCurrent();
    // Whose session the client holds: the id its pair is tagged with, else the loaded one.
    std::optional<QString> activeAccountId() const;
    QCoro::Task<bool> resume(ParkedAccount account);
    void forgetIdentity();
    void tendOthersSoon();
    QCoro::Task<> tendOthers(bool all = false, std::optional<std::pair<QString, QString>> push = std::nullopt);
    QCoro::Task<> tendRun(bool all, std::optional<std::pair<QString, QString>> push);
    QCoro::Task<> registerPushForOthers(QString platform, QString token);
    QCoro::Task<> reloadOthers();
    // One place on the tending chain, taken where it is made: turn() waits for every tending run
    // and account change queued before it; the next one waits until this is gone, however its
    // work ended.
    class ChainLink {
    public:
        explicit ChainLink(std::shared_ptr<SharedCompletion<void>>& tail);
        ~ChainLink();
        ChainLink(const ChainLink&) = delete;
        ChainLink& operator=(const ChainLink&) = delete;
        QCoro::Task<> turn() const;

    private:
        std::shared_ptr<SharedCompletion<void>> before_;
        std::shared_ptr<SharedCompletion<void>> mine_;
    };
    // A client of its own for one job on a parked account, sharing nothing with api_.
    std::unique_ptr<RozorOdiveApi> separateClient() const;

    using Cards = QMap<QString, QJsonObject>;
    void saveCard();
    QCoro::Task<> writeCard(QString id);
    QCoro::Task<Cards*> readCards();
    QCoro::Task<> dropCard(QString id);
    QCoro::Task<bool> showCard(std::optional<QString> id);
    QCoro::Task<> followPushSwitch();

    // Loads of areas built elsewhere.
    QCoro::Task<> loadNotifications();
    QCoro::Task<> loadInvitations();
    QCoro::Task<> loadOwnershipOffers();
    QCoro::Task<> loadSupportTickets();
    QCoro::Task<> loadIncidents(bool force);
    QCoro::Task<> loadSavedProxies();
    QCoro::Task<> ensurePreferences();
    QCoro::Task<> loadPaymentOptions();
    QCoro::Task<> startPlayBilling();
    void resolvePush(const QJsonObject& payload);
    void closeViewers();
    void resetSessionAreas();
    void forgetUnreadCount();
    QStringList stubCalls_;

    bool viewerProcess_ = false;   // a phone window: borrows its session from the main window
    std::shared_ptr<SharedCompletion<void>> tendingChain_;
    std::optional<Cards> cardsCache_;
    std::optional<QString> currentCardId_;
    std::optional<QString> lastCardsText_;
    // Milliseconds: the logout bound and the signed-out refresh wait.
    static constexpr int logoutBoundMs = 3000;
    static constexpr int signedOutRefreshMs = 700;

    // ==== Session, sign-in and accounts (end) ====

    // ---- Client callbacks

    void installCallbacks();
    void handleUpdateRequired(const ApiException& error);
    void handleEmailNotVerified();

    // ---- Catalogue and region latency

    QCoro::Task<> loadCatalog();
    QCoro::Task<> catalogueRound();
    static Region mapRegion(const ApiRegion& region);
    void seedIceServers();
    bool latencyIsFresh() const;
    QCoro::Task<> latencyPass(std::shared_ptr<SharedCompletion<void>> run);
    QCoro::Task<> measureRegions();
    void markMeasuring(const QList<Region>& targets);
    QCoro::Task<> measureRegion(QString code, QString probeUrl);

    RozorOdiveApi& api_;
    std::shared_ptr<AccountVault> vault_;
    std::unique_ptr<ScreenCache> screenCache_;
    std::unique_ptr<PushTray> tray_;

    // Session and identity
    bool signedIn_ = false;
    bool accountLoaded_ = false;
    bool devicesLoaded_ = false;
    bool firstLoadFailed_ = false;
    bool realtimeConnected_ = true;
    quint64 sessionEpoch_ = 0;
    bool disposed_ = false;
    std::optional<QString> accountId_;
    QString accountName_;
    QString accountEmail_;
    std::optional<qint64> accountNumber_;
    bool hasPassword_ = true;
    bool twoFactorEnabled_ = false;
    bool emailTwoFactorEnabled_ = false;
    bool emailVerified_ = true;
    bool dateOfBirthRequired_ = false;
    int passkeyCount_ = 0;
    QString cardLabel_;
    std::optional<QByteArray> avatarBytes_;
    std::optional<QString> avatarEtag_;
    std::optional<QString> avatarBytesEtag_;
    bool avatarFetching_ = false;
    QList<ParkedAccount> parkedAccounts_;
    std::optional<QString> addingFromAccountId_;
    std::optional<PushSwitch> pendingPushSwitch_;
    std::optional<AppLinkTarget> pendingLink_;
    std::optional<QString> pendingInviteToken_;
    std::optional<QString> pushToken_;
    std::optional<QString> registeredPushToken_;

    // Local flags and releases
    std::optional<AppRelease> release_;
    bool updateRequired_ = false;
    QPointer<ClockTimer> releaseTimer_;

    // Realtime
    std::unique_ptr<RealtimeChannel> realtimeChannel_;
    QMetaObject::Connection realtimeSubscription_;

    // Previews and last screen
    int openViewers_ = 0;

    // Catalogue and region latency
    QList<Plan> plans_;
    QList<Region> regions_;
    std::optional<QDateTime> catalogAt_;
    SingleFlight<void> catalogLoad_;
    bool catalogLastFailed_ = false;
    QHash<QString, RegionLatency> regionLatency_;
    std::shared_ptr<SharedCompletion<void>> latencyRun_;
    std::optional<QDateTime> latencyAt_;
};

template <typename T>
QCoro::Task<T> AppState::optimisticSteps(std::function<void()> change, std::function<QCoro::Task<T>()> call,
                                         std::function<void()> restore, std::function<QCoro::Task<>()> reread) {
    const auto alive = lifeGuard();
    change();
    notifyListeners();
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
        alive->notifyListeners();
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
    // The switch lives in the state: untouched once the state is gone or disposed.
    if (alive && feature) {
        feature = false;
        alive->notifyListeners();
    }
    co_return std::nullopt;
}
