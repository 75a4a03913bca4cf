#pragma once

#include "api/auth_tokens.h"
#include "api/token_store.h"

#include <QByteArray>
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
class ApiRequest;
class ApiTransport;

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

    // The stored pair, if there is one, becomes the session; true when there was one.
    QCoro::Task<bool> restoreSession();

    // The user agent is set when the client is made, before the identity is loaded; this
    // sets it again afterwards.
    void refreshUserAgent();

    // "idem_", the time in microseconds and four random numbers, all in base 36.
    static QString newIdempotencyKey();

    // Installed by the application state; each is called just before the call fails.
    std::function<void(const ApiException&)> onUpdateRequired;
    std::function<void()> onEmailNotVerified;

protected:
    // The decoded answer: a JSON object as it is, an array as {"items": …}, anything else {}.
    QCoro::Task<QJsonObject> request(QByteArray method, QString path, RequestOptions options = {});
    // One exchange, without token repair.
    QCoro::Task<QJsonObject> requestOnce(QByteArray method, QString path, ExchangeOptions options = {});

private:
    using Exchange = std::function<QCoro::Task<QJsonObject>()>;

    QCoro::Task<QJsonObject> withAuthRepair(Exchange exchange);
    ApiException typed(int status, const std::optional<QJsonObject>& body);

    std::unique_ptr<TokenStore> tokenStore_;
    std::unique_ptr<ApiTransport> transport_;
    std::optional<AuthTokens> authTokens_;
};
