#include "stream/stream_session_calls.h"

#include "api/api_config.h"
#include "api/api_exception.h"
#include "api/rozorodive_api.h"

#include <stdexcept>

namespace StreamSessionCalls {

Client clientOf(RozorOdiveApi& api) { return Client(&api); }

QCoro::Task<ApiStreamSession> create(Client client, QString deviceId) {
    auto* api = qobject_cast<RozorOdiveApi*>(client.data());
    if (!api) throw std::runtime_error("the service client is gone");
    co_return co_await api->createStreamSession(std::move(deviceId));
}

QCoro::Task<> close(Client client, QString sessionId) {
    auto* api = qobject_cast<RozorOdiveApi*>(client.data());
    if (!api || sessionId.isEmpty()) co_return;
    try {
        co_await api->closeStreamSession(std::move(sessionId));
    } catch (...) {
        // Closing is a courtesy to the service: an ended or unknown session is already closed.
    }
}

QString gatewayUrl(const ApiStreamSession& session) { return session.gatewayUrl(ApiConfig::baseUrl()); }

}  // namespace StreamSessionCalls
