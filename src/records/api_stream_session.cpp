#include "records/api_stream_session.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// Where the host is written in a URL's text: after "scheme://" and any user info, before
// the port, path, query or fragment; an IPv6 address with its brackets. Size -1 when the
// text has no authority.
struct HostSpan {
    qsizetype at = 0;
    qsizetype size = -1;
};

HostSpan hostSpan(QStringView url) {
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon <= 0 || url.mid(colon + 1, 2) != QLatin1String("//")) return {};
    qsizetype start = colon + 3;
    qsizetype end = start;
    while (end < url.size() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#') ++end;
    const qsizetype userEnd = url.left(end).lastIndexOf(QLatin1Char('@'));
    if (userEnd >= start) start = userEnd + 1;
    if (start < end && url[start] == u'[') {
        const qsizetype close = url.left(end).indexOf(QLatin1Char(']'), start);
        return close < 0 ? HostSpan{} : HostSpan{start, close + 1 - start};
    }
    qsizetype stop = start;
    while (stop < end && url[stop] != u':') ++stop;
    return {start, stop - start};
}

// The host as written, without an IPv6 address's brackets.
QStringView writtenHost(QStringView url, HostSpan span) {
    QStringView host = url.mid(span.at, span.size);
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    return host;
}

}  // namespace

QString ApiStreamSession::sessionId() const { return requiredText("session_id"_L1); }
QString ApiStreamSession::ticket() const { return requiredText("ticket"_L1); }
QString ApiStreamSession::advertisedGatewayUrl() const { return requiredText("gateway_url"_L1); }

QString ApiStreamSession::gatewayUrl(const QString& serviceBase) const {
    QString base = serviceBase;
    if (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return rewriteLoopback(advertisedGatewayUrl(), base);
}

QList<QJsonObject> ApiStreamSession::iceServers() const {
    QList<QJsonObject> servers;
    for (const QJsonValue& entry : wire::strictArray(json(), "ice_servers"_L1)) {
        if (!entry.isObject()) wire::fault("ice_servers"_L1, "a list of objects");
        servers.append(entry.toObject());
    }
    return servers;
}

bool ApiStreamSession::isLoopback(QStringView host) {
    return host == "localhost"_L1 || host == "127.0.0.1"_L1 || host == "::1"_L1;
}

// The host is spliced into the text: a round trip through QUrl would lower-case the host it
// compares and re-encode the rest ("%7e" becomes "~"), and the gateway must get its URL as sent.
QString ApiStreamSession::rewriteLoopback(const QString& url, const QString& base) {
    if (!QUrl(url, QUrl::StrictMode).isValid()) return url;
    const HostSpan target = hostSpan(url);
    if (target.size < 0 || !isLoopback(writtenHost(url, target))) return url;
    if (!QUrl(base, QUrl::StrictMode).isValid()) return url;
    const HostSpan service = hostSpan(base);
    if (service.size <= 0 || isLoopback(writtenHost(base, service))) return url;
    QString rewritten = url;
    rewritten.replace(target.at, target.size, base.mid(service.at, service.size));
    return rewritten;
}
