#pragma once

#include "records/api_record.h"

// A stream session of one phone: where its gateway is and the ticket to present there.
class ApiStreamSession : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString sessionId() const;
    QString ticket() const;
    QString advertisedGatewayUrl() const;   // exactly as sent; for log lines
    // The advertised URL with a loopback host replaced by the host of `serviceBase`, the
    // service base URL the client talks to.
    QString gatewayUrl(const QString& serviceBase) const;
    // ICE server entries, handed to the WebRTC session unread.
    QList<QJsonObject> iceServers() const;

    // A URL on "localhost", "127.0.0.1" or "::1" (exactly as written) takes the host of
    // `base`, keeping the rest of its text as sent, unless the base is loopback too or does
    // not parse.
    static QString rewriteLoopback(const QString& url, const QString& base);
    static bool isLoopback(QStringView host);
};
