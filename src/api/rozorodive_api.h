#pragma once

#include "api/auth_tokens.h"
#include "api/token_store.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ApiException;
class ApiPaymentOptions;
class ApiPlan;
class ApiRegion;
class ApiStreamSession;
class ApiRequest;
class ApiTransport;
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
};

// One exchange, without token repair; see RozorOdiveApi::requestOnce.
struct ExchangeOptions {
    bool auth = true;
    QString bearer{};                  // sent instead of the session's token
    std::optional<QJsonObject> body{};
    QString idempotencyKey{};
    QueryParams query{};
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
    // signOut, then onSignedOut.
    QCoro::Task<> forceSignOut();
    // Tells the service to end the session (once more with a fresh pair if the token is
    // refused); leaves the local session as it is. Failures pass on.
    QCoro::Task<> logout(std::optional<QString> pushToken = std::nullopt);
    // The access token for the realtime channel; none without a session, or when a forced
    // refresh fails.
    QCoro::Task<std::optional<QString>> realtimeToken(bool forceRefresh = false);

    // The session ended: the refresh token was refused, forceSignOut, or a borrowed session
    // could not be renewed.
    std::function<void()> onSignedOut;
    // Another process stored a different account's tokens.
    std::function<void()> onSessionReplaced;
    // Phone windows only: asks the owning window for a fresh access token.
    std::function<QCoro::Task<std::optional<QString>>()> tokenRequester;

    // The user agent is set when the client is made, before the identity is loaded; this
    // sets it again afterwards.
    void refreshUserAgent();

    // "idem_", the time in microseconds and four random numbers, all in base 36.
    static QString newIdempotencyKey();

    // Installed by the application state; each is called just before the call fails.
    std::function<void(const ApiException&)> onUpdateRequired;
    std::function<void()> onEmailNotVerified;

    // ---- Sign-in and the account (rozorodive_api_account.cpp)

    // ---- Phones, streaming, proxies and files (rozorodive_api_devices.cpp)

    QCoro::Task<ApiStreamSession> createStreamSession(QString deviceId);
    // The answer's "session_id" is always `sessionId`.
    QCoro::Task<ApiStreamSession> reissueStreamTicket(QString sessionId);
    QCoro::Task<QJsonObject> closeStreamSession(QString sessionId);
    // Set once the service shows it cannot re-issue tickets; read before every re-issue.
    bool noTicketReissue = false;

    // ---- Sharing, transfer, subscriptions and billing (rozorodive_api_billing.cpp)

    // The catalogue is public: asked without a session's token.
    QCoro::Task<QList<ApiPlan>> plans();
    // Also keeps the answer's ICE servers (see iceServers()).
    QCoro::Task<QList<ApiRegion>> regions();
    QCoro::Task<ApiPaymentOptions> paymentOptions();
    // The ICE server objects of the last regions answer; none when it advertised none.
    const std::optional<QList<QJsonObject>>& iceServers() const { return iceServers_; }

    // ---- Notifications, support and content (rozorodive_api_content.cpp)

    // ---- Uploads, downloads and images (rozorodive_api_transfers.cpp)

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
};
