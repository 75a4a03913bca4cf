#include "stream/stream_session_calls.h"

#include "api/api_config.h"
#include "api/rozorodive_api.h"
#include "stream/stream_service.h"

#include <QPointer>

#include <stdexcept>

namespace {

QCoro::Task<ApiStreamSession> create(QPointer<RozorOdiveApi> api, QString deviceId) {
    if (!api) throw std::runtime_error("the service client is gone");
    co_return co_await api->createStreamSession(std::move(deviceId));
}

QCoro::Task<ApiStreamSession> reissue(QPointer<RozorOdiveApi> api, QString sessionId) {
    if (!api) throw std::runtime_error("the service client is gone");
    co_return co_await api->reissueStreamTicket(std::move(sessionId));
}

QCoro::Task<> close(QPointer<RozorOdiveApi> api, QString sessionId) {
    if (!api || sessionId.isEmpty()) co_return;
    try {
        co_await api->closeStreamSession(std::move(sessionId));
    } catch (...) {
        // Closing is a courtesy to the service: an ended or unknown session is already closed.
    }
}

// Each call takes the guarded client into its own frame, so a call outlives this object.
class ApiStreamService final : public StreamService {
public:
    explicit ApiStreamService(RozorOdiveApi& api) : api_(&api) {}
    QCoro::Task<ApiStreamSession> createSession(QString deviceId) override { return create(api_, std::move(deviceId)); }
    QCoro::Task<> closeSession(QString sessionId) override { return close(api_, std::move(sessionId)); }
    QCoro::Task<ApiStreamSession> reissueTicket(QString sessionId) override { return reissue(api_, std::move(sessionId)); }
    // The flag lives on the client, so that every stream of it learns at once.
    bool reissueUnsupported() const override { return !api_ || api_->noTicketReissue; }
    void setReissueUnsupported() override {
        if (api_) api_->noTicketReissue = true;
    }

private:
    QPointer<RozorOdiveApi> api_;
};

}  // namespace

namespace StreamSessionCalls {

std::shared_ptr<StreamService> serviceOf(RozorOdiveApi& api) { return std::make_shared<ApiStreamService>(api); }

QString gatewayUrl(const ApiStreamSession& session) { return session.gatewayUrl(ApiConfig::baseUrl()); }

}  // namespace StreamSessionCalls
