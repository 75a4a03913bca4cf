// The operations on the account's phones: listing and reading them, power and settings,
// stream sessions, proxies and files.

#include "api/rozorodive_api.h"

#include "api/api_stream_session.h"
#include "api/rest_shape.h"

namespace {

const QByteArray post = QByteArrayLiteral("POST");
const QByteArray del = QByteArrayLiteral("DELETE");

}  // namespace

QCoro::Task<ApiStreamSession> RozorOdiveApi::createStreamSession(QString deviceId) {
    RequestOptions options;
    options.idempotencyKey = newIdempotencyKey();
    const QJsonObject answer =
        co_await request(post, QStringLiteral("/v1/devices/%1/sessions").arg(rest::part(deviceId)), std::move(options));
    co_return ApiStreamSession(answer);
}

QCoro::Task<ApiStreamSession> RozorOdiveApi::reissueStreamTicket(QString sessionId) {
    QJsonObject answer = co_await request(post, QStringLiteral("/v1/sessions/%1/ticket").arg(rest::part(sessionId)));
    answer.insert(QLatin1StringView("session_id"), sessionId);
    co_return ApiStreamSession(answer);
}

QCoro::Task<QJsonObject> RozorOdiveApi::closeStreamSession(QString sessionId) {
    co_return co_await request(del, QStringLiteral("/v1/sessions/%1").arg(rest::part(sessionId)));
}
