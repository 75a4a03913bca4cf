/*
 * Reads the fields of a stream session and works out which gateway address to connect to. An
 * advertised address that names the local machine means the service's own host, so gatewayUrl()
 * passes it through rewriteLoopback(), which puts in the host of the service base URL. Other
 * addresses stay as they came.
 */
#include "api/api_stream_session.h"

#include "api/service_config.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// The service base URL the client talks to. The only place that knows where it comes from.
QString apiBaseUrl() { return ApiConfig::baseUrl(); }

}  // namespace

QString ApiStreamSession::sessionId() const { return requiredText("session_id"_L1); }
QString ApiStreamSession::ticket() const { return requiredText("ticket"_L1); }
QString ApiStreamSession::advertisedGatewayUrl() const { return requiredText("gateway_url"_L1); }

QString ApiStreamSession::gatewayUrl() const {
    QString base = apiBaseUrl();
    if (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return rewriteLoopback(advertisedGatewayUrl(), base);
}

// One entry that is not an object fails the whole list; an absent list gives an empty one.
QList<QJsonObject> ApiStreamSession::iceServers() const {
    QList<QJsonObject> servers;
    for (const QJsonValue& entry : wire::strictArray(json(), "ice_servers"_L1)) {
        if (!entry.isObject()) wire::fault("ice_servers"_L1, "a list of objects");
        servers.append(entry.toObject());
    }
    return servers;
}

bool ApiStreamSession::isLoopback(QStringView host) {
    // QUrl::host() gives an IPv6 host without its brackets, hence the bare form.
    return host == "localhost"_L1 || host == "127.0.0.1"_L1 || host == "::1"_L1;
}

QString ApiStreamSession::rewriteLoopback(const QString& url, const QString& base) {
    QUrl target(url, QUrl::StrictMode);
    if (!target.isValid() || !isLoopback(target.host())) return url;
    const QUrl service(base, QUrl::StrictMode);
    // Without another host to put in, the address is returned untouched.
    if (!service.isValid() || service.host().isEmpty() || isLoopback(service.host())) return url;
    // Only the host changes: localhost on port 9000 becomes the service's host, still on port
    // 9000.
    target.setHost(service.host());
    return target.toString(QUrl::FullyEncoded);
}
