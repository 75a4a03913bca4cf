// The operations on sharing a phone, transferring its ownership, its subscription, the
// wallet, saved cards, invoices and the catalogue.

#include "api/rozorodive_api.h"

#include "api/api_payment_options.h"
#include "api/api_plan.h"
#include "api/api_region.h"
#include "api/rest_shape.h"

#include <QJsonArray>

namespace {

const QByteArray get = QByteArrayLiteral("GET");

RequestOptions open() {
    RequestOptions options;
    options.auth = false;
    return options;
}

}  // namespace

QCoro::Task<QList<ApiPlan>> RozorOdiveApi::plans() {
    const QJsonObject answer = co_await request(get, QStringLiteral("/v1/plans"), open());
    co_return ApiRecord::listOf<ApiPlan>(answer, QLatin1StringView("plans"));
}

QCoro::Task<QList<ApiRegion>> RozorOdiveApi::regions() {
    const QJsonObject answer = co_await request(get, QStringLiteral("/v1/regions"), open());
    // Kept before the regions are read, so a faulty region list still updates the servers.
    const QJsonValue servers = answer.value(QLatin1StringView("ice_servers"));
    if (servers.isArray()) {
        QList<QJsonObject> kept;
        for (const QJsonValue& server : servers.toArray()) {
            if (server.isObject()) kept.append(server.toObject());
        }
        iceServers_ = std::move(kept);
    } else {
        iceServers_.reset();
    }
    co_return ApiRecord::listOf<ApiRegion>(answer, QLatin1StringView("regions"));
}

QCoro::Task<ApiPaymentOptions> RozorOdiveApi::paymentOptions() {
    co_return ApiPaymentOptions(co_await request(get, QStringLiteral("/v1/billing/payment-options"), open()));
}
