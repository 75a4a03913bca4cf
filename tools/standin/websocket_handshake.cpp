/*
 * Recognises websocket requests by their headers and names the first thing wrong with a handshake,
 * as a sentence for the reply. The "Upgrade" header is looked at only by asksForWebSocket(), so
 * handshakeFault() alone does not prove that a websocket was asked for.
 */
#include "websocket_handshake.h"

#include <QByteArrayList>
#include <QHttpServerRequest>

namespace {

// Compares whole list items, so "keep-alive, Upgrade" matches "upgrade" but "upgraded" does not.
bool hasToken(const QByteArray& list, const QByteArray& token) {
    for (const QByteArray& item : list.split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

}  // namespace

bool asksForWebSocket(const QHttpServerRequest& request) {
    return request.value("upgrade").trimmed().compare("websocket", Qt::CaseInsensitive) == 0;
}

std::optional<QString> handshakeFault(const QHttpServerRequest& request) {
    if (request.method() != QHttpServerRequest::Method::Get) return QStringLiteral("A websocket opens with a GET request.");
    if (!hasToken(request.value("connection"), "upgrade")) {
        return QStringLiteral("A websocket handshake needs \"Connection: Upgrade\".");
    }
    if (request.value("host").trimmed().isEmpty()) return QStringLiteral("A websocket handshake needs a \"Host\".");
    const auto key = QByteArray::fromBase64Encoding(request.value("sec-websocket-key").trimmed(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    // A missing header decodes to zero bytes without an error, so the size check is what catches
    // it.
    if (!key || key.decoded.size() != 16) {
        return QStringLiteral("A websocket handshake needs a \"Sec-WebSocket-Key\" of 16 bytes in base64.");
    }
    if (request.value("sec-websocket-version").trimmed() != "13") {
        return QStringLiteral("A websocket handshake needs \"Sec-WebSocket-Version: 13\".");
    }
    return std::nullopt;
}
