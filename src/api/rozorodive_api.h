#pragma once

#include "api/api_exception.h"
#include "api/image_cache.h"
#include "api/download_sink.h"
#include "api/upload_source.h"
#include "auth/auth_tokens.h"
#include "auth/login_result.h"
#include "auth/token_store.h"
#include "records/page.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ApiAccount;
class ApiAccountDeletion;
class ApiAccountSession;
class ApiAppRelease;
class ApiCouponPreview;
class ApiDevice;
class ApiDeviceDetail;
class ApiDeviceLoginPoll;
class ApiDeviceLoginRequest;
class ApiDeviceLoginStart;
class ApiDeviceProfile;
class ApiFileEntry;
class ApiFileOpResult;
class ApiFileRecord;
class ApiInvoice;
class ApiLegalDocument;
class ApiNewsItem;
class ApiNotificationSettings;
class ApiPasskey;
class ApiPaymentMethod;
class ApiPaymentOptions;
class ApiPlan;
class ApiProfileApply;
class ApiProxy;
class ApiProxyDeviceApply;
class ApiProxyImport;
class ApiProxyResult;
class ApiRefundQuote;
class ApiRefundResult;
class ApiRegion;
class ApiSavedProxy;
class ApiScreenshot;
class ApiShare;
class ApiShareInvite;
class ApiStreamSession;
class ApiSubscription;
class ApiThumbnail;
class ApiTicket;
class ApiTicketMessage;
class ApiTransfer;
class ApiUpgradeQuote;
class ApiUpgradeResult;
class ApiWallet;
class ApiWalletEntry;
class QDate;
class QJsonArray;
class ResetMode;
class TwoFactorSetup;
struct ApiTicketThread;
struct AuthSession;
struct DeviceProxySettings;
struct DeviceStreamChange;
struct NewDevice;
struct NotificationPage;
struct Recipient;
struct SavedProxyFields;
struct SavedProxyUpdate;
struct ShareEnd;
struct WalletActivity;

class ApiRequest;
class ApiTransport;
class Cancellation;
class TransferControl;
template <typename T>
class SharedCompletion;

// Query parameters, sent in this order.
using QueryParams = QList<std::pair<QString, QString>>;

// How one call goes out; see RozorOdiveApi::request.
struct RequestOptions {
    bool auth = true;                  // send the session's token and repair it when refused
    std::optional<QJsonObject> body{};
    QString idempotencyKey{};
    QueryParams query{};
    bool retryOnUnauthorized = true;   // false only for the refresh itself
    // Once cancelled, the call fails "cancelled": the request in flight is aborted, and none
    // is sent after it.
    std::shared_ptr<Cancellation> cancel{};
};

// One exchange, without token repair; see RozorOdiveApi::requestOnce.
struct ExchangeOptions {
    bool auth = true;
    QString bearer{};                  // sent instead of the session's token
    std::optional<QJsonObject> body{};
    QString idempotencyKey{};
    QueryParams query{};
    std::shared_ptr<Cancellation> cancel{};
};

// The client of the service's REST interface. Every call takes one path: the address from
// the base URL, the fixed headers, an optional JSON body, the decoded answer, and any
// answer outside 200-299 turned into ApiException.
class RozorOdiveApi : public QObject {
    Q_OBJECT
public:
    // Owns `tokens`, or a new InMemoryTokenStore without one.
    explicit RozorOdiveApi(std::unique_ptr<TokenStore> tokens = nullptr, QObject* parent = nullptr);
    ~RozorOdiveApi() override;

    // Ends every request in flight (each fails as closed) and sends no more: for a process on
    // its way out, so nothing it started is left waiting past the exit.
    void closeRequests();

    // The client of this process: one over an in-memory store until start-up (or a phone
    // window) puts its own in place. A replaced client is deleted once control returns to the
    // event loop; the one in place lives as long as the process.
    static RozorOdiveApi& instance();
    static void setInstance(std::unique_ptr<RozorOdiveApi> api);

    TokenStore& tokenStore() const { return *tokenStore_; }
    const std::optional<AuthTokens>& authTokens() const { return authTokens_; }
    // Grows by one whenever the session changes hands; late results of an older one are dropped.
    quint64 generation() const { return generation_; }

    // --- Session tokens and refresh ---

    // A token's own times, read from its JWT payload, in milliseconds since the epoch.
    struct TokenTimes {
        std::optional<qint64> issuedAtMs;
        qint64 expiresAtMs = 0;
        bool operator==(const TokenTimes&) const = default;
    };
    // None unless the token is three dot-separated parts whose middle one is a JSON object
    // with a numeric "exp"; cached for the whole process.
    static std::optional<TokenTimes> tokenLifetime(const QString& accessToken);

    // Waits for a refresh in flight, or refreshes early when the token is stale. A refused
    // refresh is not a failure here.
    QCoro::Task<> ensureFreshAccess();
    // The stored pair, if there is one, becomes the session; true when there was one.
    QCoro::Task<bool> restoreSession();
    // Switches to another account's pair (a parked account) and stores it.
    QCoro::Task<> resumeSession(AuthTokens tokens);
    // Drops the session and clears the store, without telling the service.
    QCoro::Task<> detachSession();
    // Phone windows: works with an access token borrowed from the main window.
    void adoptBorrowedSession(const QString& accessToken);
    // Records the account the current pair belongs to.
    QCoro::Task<> tagAccount(QString accountId);
    // Ends the session locally; the store is cleared unless another process stored a newer one.
    QCoro::Task<> signOut();
    // signOut, then signedOut().
    QCoro::Task<> forceSignOut();
    // Tells the service to end the session (once more with a fresh pair if the token is
    // refused); leaves the local session as it is. Failures pass on.
    QCoro::Task<> logout(std::optional<QString> pushToken = std::nullopt);
    // The access token for the realtime channel; none without a session, or when a forced
    // refresh fails.
    QCoro::Task<std::optional<QString>> realtimeToken(bool forceRefresh = false);

    // Phone windows only: asks the owning window for a fresh access token.
    std::function<QCoro::Task<std::optional<QString>>()> tokenRequester;

    // The user agent is set when the client is made, before the identity is loaded; this
    // sets it again afterwards.
    void refreshUserAgent();

    // "idem_", the time in microseconds and four random numbers, all in base 36.
    static QString newIdempotencyKey();


    // ---- Sign-in and the account (rozorodive_api_account.cpp)
    //
    // Sign-in routes never send the session's token. Those that open a session adopt its
    // tokens (stored, without an account id until tagAccount).

    // A second factor is asked for only by an answer whose "requires_2fa" is the JSON true.
    QCoro::Task<LoginResult> login(QString email, QString password);
    QCoro::Task<LoginResult> loginWithGoogle(QString idToken, QStringList agreements);
    QCoro::Task<AuthSession> registerAccount(QString email, QString password, QStringList agreements,
                                             std::optional<QDate> dateOfBirth);
    QCoro::Task<AuthSession> verifyTwoFactor(QString challenge, QString code);
    QCoro::Task<QJsonObject> sendTwoFactorCode(QString challenge);
    QCoro::Task<QJsonObject> requestPasswordReset(QString email);
    QCoro::Task<QJsonObject> verifyEmail(QString email, QString code);
    // The caller takes "options" and "challenge_id" from the answer.
    QCoro::Task<QJsonObject> passkeyChallenge(std::optional<QString> email = std::nullopt);
    QCoro::Task<AuthSession> passkeyVerify(QString challengeId, QJsonObject credential);
    QCoro::Task<ApiDeviceLoginStart> startDeviceLogin(QString deviceName);
    // Adopts the session of an approved request; an approval without one fails "unknown"
    // with status 200.
    QCoro::Task<ApiDeviceLoginPoll> pollDeviceLogin(QString requestId, QString deviceSecret);

    // Approving another device's sign-in from this signed-in one.
    QCoro::Task<ApiDeviceLoginRequest> deviceLoginRequest(QString requestId);
    QCoro::Task<QJsonObject> approveDeviceLogin(QString requestId, QString userCode);
    QCoro::Task<QJsonObject> denyDeviceLogin(QString requestId);

    // The account record, with the side keys some servers send beside it merged in.
    QCoro::Task<ApiAccount> account();
    QCoro::Task<ApiAccount> updateAccount(QString name);
    // Empty code and password are left out; with neither the DELETE carries no body.
    QCoro::Task<ApiAccountDeletion> deleteAccount(QString code, QString password);
    QCoro::Task<ApiAccount> setDateOfBirth(QDate date);
    // The preferences document, read and written whole by the caller.
    QCoro::Task<QJsonObject> preferences();
    QCoro::Task<QJsonObject> updatePreferences(QJsonObject preferences);
    QCoro::Task<QJsonObject> resendEmailVerification();
    QCoro::Task<QJsonObject> requestEmailChange(QString newEmail, std::optional<QString> code = std::nullopt,
                                                std::optional<QString> currentEmailCode = std::nullopt,
                                                std::optional<QString> password = std::nullopt);
    QCoro::Task<ApiAccount> confirmEmailChange(QString code);
    QCoro::Task<QJsonObject> changePassword(QString currentPassword, QString newPassword);
    QCoro::Task<QList<ApiAccountSession>> accountSessions();
    // How many sessions ended.
    QCoro::Task<qint64> revokeOtherSessions();
    QCoro::Task<QJsonObject> revokeSession(QString sessionId);
    QCoro::Task<TwoFactorSetup> setupTwoFactor();
    QCoro::Task<QJsonObject> enableTwoFactor(QString code);
    QCoro::Task<QJsonObject> disableTwoFactor(QString code);
    QCoro::Task<QJsonObject> sendEmailTwoFactorCode();
    QCoro::Task<QJsonObject> enableEmailTwoFactor(QString code);
    QCoro::Task<QJsonObject> disableEmailTwoFactor(QString code);
    QCoro::Task<QList<ApiPasskey>> passkeys();
    QCoro::Task<QJsonObject> passkeyRegisterChallenge(std::optional<QString> password = std::nullopt,
                                                      std::optional<QString> code = std::nullopt);
    QCoro::Task<QJsonObject> passkeyRegisterVerify(QString challengeId, QJsonObject credential);
    QCoro::Task<QJsonObject> deletePasskey(QString passkeyId);

    // ---- Phones, streaming, proxies and files (rozorodive_api_devices.cpp)
    //
    // Power, reset, root, screenshot, deletion, stream sessions and file changes carry a fresh
    // Idempotency-Key per call; a purchase carries the caller's, kept across its own repeats.

    // One page of at most 100 phones.
    QCoro::Task<Page<ApiDevice>> devices(std::optional<QString> cursor = std::nullopt);
    QCoro::Task<ApiDeviceDetail> device(QString id);
    QCoro::Task<ApiDevice> createDevice(NewDevice order, QString idempotencyKey);
    QCoro::Task<QJsonObject> deleteDevice(QString id);
    QCoro::Task<QJsonObject> renameDevice(QString id, QString name);
    QCoro::Task<QJsonObject> setDeviceModel(QString id, QString model);
    QCoro::Task<ApiProfileApply> applyDeviceProfile(QString id, QString profileId);
    QCoro::Task<ApiDevice> updateDeviceStream(QString id, DeviceStreamChange change);
    QCoro::Task<QJsonObject> startDevice(QString id);
    QCoro::Task<QJsonObject> stopDevice(QString id);
    QCoro::Task<QJsonObject> restartDevice(QString id);
    // The mode the service applied.
    QCoro::Task<ResetMode> resetDevice(QString id, ResetMode mode);
    QCoro::Task<QJsonObject> setRoot(QString id, bool enabled);
    QCoro::Task<ApiScreenshot> screenshot(QString id);
    // None unless the answer's "thumbnail" is an object.
    QCoro::Task<std::optional<ApiThumbnail>> refreshThumbnail(QString id);
    // `schedule` is the JSON form of a RestartSchedule.
    QCoro::Task<ApiDevice> setRestartSchedule(QString id, QJsonObject schedule);
    QCoro::Task<QJsonObject> clearRestartSchedule(QString id);
    QCoro::Task<QList<ApiDeviceProfile>> deviceProfiles();

    QCoro::Task<ApiStreamSession> createStreamSession(QString deviceId);
    // The answer's "session_id" is always `sessionId`.
    QCoro::Task<ApiStreamSession> reissueStreamTicket(QString sessionId);
    QCoro::Task<QJsonObject> closeStreamSession(QString sessionId);
    // Set once the service shows it cannot re-issue tickets; read before every re-issue.
    bool noTicketReissue = false;

    // None when the phone uses no proxy.
    QCoro::Task<std::optional<ApiProxy>> deviceProxy(QString id);
    QCoro::Task<ApiProxyResult> setDeviceProxy(QString id, DeviceProxySettings proxy);
    QCoro::Task<ApiProxyResult> useSavedProxy(QString id, QStringList bypass, QString savedProxyId);
    QCoro::Task<ApiProxyResult> setDeviceProxyEnabled(QString id, bool enabled);
    // A server without the DELETE route (404 "unknown", or 405) is sent the empty proxy instead.
    QCoro::Task<ApiProxyResult> clearDeviceProxy(QString id);

    QCoro::Task<QList<ApiSavedProxy>> savedProxies();
    QCoro::Task<ApiSavedProxy> createSavedProxy(SavedProxyFields proxy);
    QCoro::Task<SavedProxyUpdate> updateSavedProxy(QString proxyId, SavedProxyFields proxy);
    // How the removal went on the phones that used the proxy; `detach` takes it off them.
    QCoro::Task<QList<ApiProxyDeviceApply>> deleteSavedProxy(QString proxyId, bool detach);
    // `entries` as the caller built them, at most 500 per call.
    QCoro::Task<ApiProxyImport> importSavedProxies(QJsonArray entries);

    QCoro::Task<QList<ApiFileEntry>> listFiles(QString id, QString folder, std::shared_ptr<Cancellation> cancel = {});
    QCoro::Task<ApiFileEntry> renameFile(QString id, QString path, QString name);
    QCoro::Task<ApiFileOpResult> deleteFiles(QString id, QStringList paths);
    QCoro::Task<ApiFileEntry> makeFolder(QString id, QString path);
    QCoro::Task<ApiFileOpResult> copyFiles(QString id, QStringList paths, QString targetFolder);
    QCoro::Task<ApiFileOpResult> moveFiles(QString id, QStringList paths, QString targetFolder);

    // ---- Sharing, transfer, subscriptions and billing (rozorodive_api_billing.cpp)
    //
    // Creating a share, revoking it, offering a transfer, subscription changes and saving a
    // card carry a fresh Idempotency-Key per call; a top-up carries the caller's.

    QCoro::Task<QList<ApiShare>> deviceShares(QString id);
    QCoro::Task<ApiShare> createShare(QString id, Recipient recipient, ShareEnd end);
    QCoro::Task<ApiShare> updateShare(QString id, QString shareId, ShareEnd end);
    QCoro::Task<QJsonObject> revokeShare(QString id, QString shareId);
    QCoro::Task<QJsonObject> resendShareInvite(QString id, QString shareId);
    // Phones shared with this account.
    QCoro::Task<QList<ApiShare>> incomingShares();
    QCoro::Task<ApiShare> acceptShare(QString shareId);
    QCoro::Task<QJsonObject> declineShare(QString shareId);
    QCoro::Task<QJsonObject> leaveShare(QString shareId);
    // Public: the invitation is looked up before the user signs in.
    QCoro::Task<ApiShareInvite> shareInvite(QString inviteToken);
    QCoro::Task<ApiShare> acceptShareInvite(QString inviteToken);

    // `carry` is the JSON form of a TransferCarry; an empty message is left out.
    QCoro::Task<ApiTransfer> offerTransfer(QString id, Recipient recipient, QJsonObject carry, QString message);
    QCoro::Task<QJsonObject> cancelTransfer(QString id);
    QCoro::Task<QList<ApiTransfer>> incomingTransfers();
    QCoro::Task<ApiTransfer> acceptTransfer(QString transferId);
    QCoro::Task<QJsonObject> declineTransfer(QString transferId);

    QCoro::Task<ApiRefundQuote> refundQuote(QString id);
    QCoro::Task<ApiRefundResult> refundSubscription(QString id, QString scope);
    // `term` is a BillingTerm's apiId; with neither argument the body is {}.
    QCoro::Task<ApiSubscription> updateSubscription(QString id, std::optional<bool> autoRenew = std::nullopt,
                                                    std::optional<QString> term = std::nullopt);
    QCoro::Task<ApiSubscription> extendSubscription(QString id, QString term);
    QCoro::Task<ApiSubscription> renewSubscription(QString id);
    QCoro::Task<ApiUpgradeQuote> upgradeQuote(QString id);
    // Any successful answer is success; it is not read.
    QCoro::Task<ApiUpgradeResult> upgradeSubscription(QString id, QString planId);

    QCoro::Task<ApiWallet> wallet();
    // The first page of at most 50 entries.
    QCoro::Task<WalletActivity> walletActivity();
    QCoro::Task<ApiWallet> topUpWallet(qint64 amountCents, QString idempotencyKey,
                                       std::optional<QString> paymentMethodId = std::nullopt);
    QCoro::Task<QList<ApiPaymentMethod>> paymentMethods();
    QCoro::Task<ApiPaymentMethod> addPaymentMethod(QString brand, QString last4, QString pspMethodId);
    QCoro::Task<QJsonObject> deletePaymentMethod(QString paymentMethodId);
    QCoro::Task<QList<ApiInvoice>> invoices(std::optional<QString> kind = std::nullopt);
    QCoro::Task<ApiCouponPreview> previewCoupon(QString code, QString planId, QString term);

    // The catalogue is public: asked without a session's token.
    QCoro::Task<QList<ApiPlan>> plans();
    // Also keeps the answer's ICE servers (see iceServers()).
    QCoro::Task<QList<ApiRegion>> regions();
    QCoro::Task<ApiPaymentOptions> paymentOptions();
    // The ICE server objects of the last regions answer; none when it advertised none.
    const std::optional<QList<QJsonObject>>& iceServers() const { return iceServers_; }

    // ---- Notifications, support and content (rozorodive_api_content.cpp)

    // The first page of at most 50.
    QCoro::Task<NotificationPage> notifications();
    // `all` wins over `ids`.
    QCoro::Task<QJsonObject> markNotificationsRead(bool all, QStringList ids = {});
    QCoro::Task<QJsonObject> registerPushToken(QString platform, QString token);
    QCoro::Task<ApiNotificationSettings> notificationSettings();
    // `settings` is the JSON form of NotificationSettings.
    QCoro::Task<ApiNotificationSettings> updateNotificationSettings(QJsonObject settings);

    QCoro::Task<QList<ApiTicket>> supportTickets();
    QCoro::Task<ApiTicketThread> supportTicket(QString ticketId);
    QCoro::Task<ApiTicket> markSupportTicketRead(QString ticketId);
    QCoro::Task<ApiTicket> solveSupportTicket(QString ticketId);
    QCoro::Task<ApiTicket> reopenSupportTicket(QString ticketId);
    QCoro::Task<ApiTicket> rateSupportTicket(QString ticketId, int score);

    // Public content, asked without the session's token.
    QCoro::Task<QList<ApiNewsItem>> news();
    QCoro::Task<QList<ApiNewsItem>> liveIncidents();
    // The help centre's categories, untyped.
    QCoro::Task<QList<QJsonObject>> kbIndex();
    QCoro::Task<QList<ApiLegalDocument>> legalDocuments();
    QCoro::Task<ApiAppRelease> appRelease();
    // `path` is joined to the base URL as it is: the caller encodes its parts.
    QCoro::Task<QJsonObject> requestPublic(QString path);

    // ---- Uploads, downloads and images (rozorodive_api_transfers.cpp)
    //
    // Uploads stream their source from disk with progress and cancel; file downloads stream
    // into their sink; invoices and images arrive whole. A refused token repairs the session and repeats the whole transfer
    // once. The token and device id go to the service's own origin only.

    using Control = std::shared_ptr<TransferControl>;

    QCoro::Task<QJsonObject> installApk(QString deviceId, Control control, UploadSource source);
    // `path` is the file's path on the phone: folder, "/", name.
    QCoro::Task<ApiFileRecord> uploadFile(QString deviceId, Control control, QString path, UploadSource source);
    // Streams the file into a fresh device of `sink` for each attempt; a failure to write is a
    // LocalFileError, not the service's.
    QCoro::Task<> downloadFile(QString deviceId, QString path, Control control, DownloadSink sink);
    QCoro::Task<QByteArray> invoicePdf(QString invoiceId);

    // The cached photo is dropped first, so the next avatar() fetches afresh whatever happens.
    QCoro::Task<ApiAccount> uploadAvatar(UploadSource source, QString contentType);
    QCoro::Task<> deleteAvatar();

    // Images through the entity-tag cache: none after a 204, or a 304 with nothing cached.
    QCoro::Task<std::optional<QByteArray>> avatar();
    QCoro::Task<std::optional<QByteArray>> deviceThumbnail(QString deviceId);
    // `url`: absolute ("http…"), relative to the base URL, or empty for the ticket's own route.
    QCoro::Task<std::optional<QByteArray>> supportAttachment(QString ticketId, QString attachmentId, QString url);
    // Like supportAttachment, but any type and never cached.
    QCoro::Task<std::optional<QByteArray>> supportDocument(QString ticketId, QString attachmentId, QString url);

    // A ticket or reply goes as JSON, or as a multipart form with the file in "attachment"
    // and the texts as fields when there is one.
    QCoro::Task<ApiTicket> createSupportTicket(QString subject, QString body, QString category, QString severity,
                                               std::optional<QString> deviceId, std::optional<QString> invoiceId,
                                               std::optional<UploadSource> attachment, QString contentType = {});
    QCoro::Task<ApiTicketMessage> replyToSupportTicket(QString ticketId, QString body,
                                                       std::optional<UploadSource> attachment,
                                                       QString contentType = {});

signals:
    // What the client tells the application state (connected with the state as context, so
    // a state that is gone hears nothing). Emitted directly, on the client's thread.
    //
    // The session ended: the refresh token was refused, forceSignOut, or a borrowed session
    // could not be renewed.
    void signedOut();
    // Another process stored a different account's tokens.
    void sessionReplaced();
    // A call is failing with an update-required code; emitted just before it fails.
    void updateRequired(const ApiException& error);
    // A call is failing with "email_not_verified"; emitted just before it fails.
    void emailNotVerified();

protected:
    // The decoded answer: a JSON object as it is, an array as {"items": …}, anything else {}.
    QCoro::Task<QJsonObject> request(QByteArray method, QString path, RequestOptions options = {});
    // One exchange, without token repair.
    QCoro::Task<QJsonObject> requestOnce(QByteArray method, QString path, ExchangeOptions options = {});

    // Makes the pair current and stores it; `arrived` records when a new access token came.
    QCoro::Task<> adopt(AuthTokens tokens, bool arrived = true);

private:
    using Exchange = std::function<QCoro::Task<QJsonObject>()>;
    using Refresh = SharedCompletion<bool>;

    QCoro::Task<QJsonObject> withAuthRepair(Exchange exchange);
    QCoro::Task<LoginResult> signInWith(QString path, QJsonObject body);
    QCoro::Task<> adoptSession(AuthSession session);
    ApiException typed(int status, const std::optional<QJsonObject>& body);

    // The refresh in flight for the current session; one started for an earlier session is
    // none of its business.
    std::shared_ptr<Refresh> currentRefresh() const;
    bool accessStale() const;
    void noteArrival(const QString& accessToken);
    QCoro::Task<bool> tryRefresh();
    QCoro::Task<> runRefresh(std::shared_ptr<Refresh> refresh, quint64 generation, AuthTokens old);
    QCoro::Task<bool> refreshOwn(quint64 generation, AuthTokens old);
    QCoro::Task<> refreshStep(quint64 generation, AuthTokens old);
    QCoro::Task<bool> refreshBorrowed(quint64 generation);

    // Shared with the store operations in flight, which may outlast the client (a guard can
    // wait up to 10 s for another process).
    std::shared_ptr<TokenStore> tokenStore_;
    std::unique_ptr<ApiTransport> transport_;
    std::optional<AuthTokens> authTokens_;
    std::shared_ptr<Refresh> refreshing_;    // the one refresh in flight; true when it renewed the session
    quint64 refreshingFor_ = 0;              // the generation refreshing_ was started in
    quint64 generation_ = 0;
    QHash<QString, qint64> arrivals_;        // access token -> when it arrived, by the local clock
    std::optional<QString> staleTried_;      // the token an early refresh was last started for

    // ---- Operation state (REST operations)

    std::optional<QList<QJsonObject>> iceServers_;

    // ---- Transfer state (uploads, downloads and images)

    using Fields = QList<std::pair<QString, QString>>;
    struct UploadForm {
        QString fileField;
        QString contentType = QStringLiteral("application/octet-stream");
        Control control;
        Fields fields;
    };

    QCoro::Task<QJsonObject> upload(QString path, UploadSource source, UploadForm form);
    QCoro::Task<QJsonObject> uploadOnce(QUrl url, QByteArray boundary, UploadSource source, UploadForm form);
    QCoro::Task<> downloadOnce(QUrl url, Control control, DownloadSink sink);
    QCoro::Task<std::optional<QByteArray>> fetchImage(QString key, QUrl url, QByteArray accept);
    QCoro::Task<std::optional<QByteArray>> fetchImageOnce(QString key, QUrl url, QByteArray accept, bool credentials);
    QUrl attachmentAddress(const QString& ticketId, const QString& attachmentId, const QString& url) const;
    // Runs a transfer under the token repair; the transfer keeps its own result.
    QCoro::Task<> repaired(std::function<QCoro::Task<>()> transfer);

    ImageCache imageCache_;
};
