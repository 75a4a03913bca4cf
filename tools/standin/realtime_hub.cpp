#include "realtime_hub.h"

#include "standin_clock.h"
#include "token_book.h"

#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>
#include <QWebSocket>

namespace {

// A function, not a constant: 4401 lies outside the enumeration's declared values, so it is
// never held in a variable of that type.
QWebSocketProtocol::CloseCode authRefused() { return QWebSocketProtocol::CloseCode(4401); }
constexpr qint64 authDeadlineMs = 10'000;

QString sequenceKey(const QString& accountId, const QJsonObject& event) {
    const QString type = event.value("type").toString();
    const QString phone = event.value("device_id").toString();
    if ((type == u"device.state" || type == u"device.progress") && !phone.isEmpty()) return QStringLiteral("phone:") + phone;
    return QStringLiteral("account:") + accountId;
}

}  // namespace

RealtimeHub::RealtimeHub(StandinClock& clock, TokenCheck check, QObject* parent)
    : QObject(parent), clock_(clock), check_(std::move(check)) {}

void RealtimeHub::accept(std::unique_ptr<QWebSocket> owned) {
    QWebSocket* socket = owned.release();
    socket->setParent(this);
    const QPointer<QWebSocket> guarded(socket);
    // "authentication" in the reason tells a client to try again as it was, after a pause.
    const quint64 deadline = clock_.schedule(authDeadlineMs, [this, guarded] {
        const auto it = guarded ? clients_.constFind(guarded.data()) : clients_.constEnd();
        if (it != clients_.constEnd() && !it->authenticated) {
            guarded->close(authRefused(), QStringLiteral("authentication timeout"));
        }
    });
    clients_.insert(socket, Client{false, {}, {}, deadline});
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) { onText(socket, text); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        clock_.cancel(clients_.take(socket).deadline);
        socket->deleteLater();
    });
    const QString token = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    if (!token.isEmpty()) {
        if (authenticate(socket, token)) sendSticky(socket);
    } else if (refuseLeft_ > 0) {
        --refuseLeft_;
        socket->close(authRefused(), refuseReason_);
    }
}

int RealtimeHub::sendRaw(const QString& accountId, const QList<RawFrame>& frames, bool onEveryConnect) {
    if (onEveryConnect) sticky_.append(StickyFrames{accountId, frames});
    const auto targets = sockets([&](const Client& client) {
        return client.authenticated && (accountId.isEmpty() || client.accountId == accountId);
    });
    for (const auto& socket : targets) {
        if (socket) send(socket, frames);
    }
    return static_cast<int>(targets.size());
}

void RealtimeHub::sendSticky(QWebSocket* socket) {
    const QString accountId = clients_.value(socket).accountId;
    for (const StickyFrames& sticky : std::as_const(sticky_)) {
        if (sticky.accountId.isEmpty() || sticky.accountId == accountId) send(socket, sticky.frames);
    }
}

void RealtimeHub::send(QWebSocket* socket, const QList<RawFrame>& frames) {
    for (const RawFrame& frame : frames) {
        if (frame.binary) {
            socket->sendBinaryMessage(frame.data);
        } else {
            socket->sendTextMessage(QString::fromUtf8(frame.data));
        }
    }
}

std::pair<QJsonObject, int> RealtimeHub::publish(const QString& accountId, QJsonObject event) {
    qint64& sequence = sequences_[sequenceKey(accountId, event)];
    if (event.value("seq").isDouble()) {
        sequence = std::max(sequence, event.value("seq").toInteger());
    } else {
        event.insert("seq", ++sequence);
    }
    if (!event.contains("at")) event.insert("at", clock_.nowIso());

    const QString text = QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
    const auto targets = sockets([&](const Client& client) {
        return client.authenticated && (accountId.isEmpty() || client.accountId == accountId);
    });
    for (const auto& socket : targets) {
        if (socket) socket->sendTextMessage(text);
    }
    return {event, static_cast<int>(targets.size())};
}

int RealtimeHub::close(const QString& accountId, int code, const QString& reason) {
    const auto targets =
        sockets([&](const Client& client) { return accountId.isEmpty() || client.accountId == accountId; });
    for (const auto& socket : targets) {
        if (socket) socket->close(QWebSocketProtocol::CloseCode(code), reason);
    }
    return static_cast<int>(targets.size());
}

void RealtimeHub::closeSession(const QString& sessionId, int code, const QString& reason) {
    const auto targets = sockets([&](const Client& client) { return client.sessionId == sessionId; });
    for (const auto& socket : targets) {
        if (socket) socket->close(QWebSocketProtocol::CloseCode(code), reason);
    }
}

void RealtimeHub::reset() {
    sticky_.clear();
    refuseLeft_ = 0;
    close({}, QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("service reset"));
}

QList<QPointer<QWebSocket>> RealtimeHub::sockets(const std::function<bool(const Client&)>& which) const {
    // Collected first: closing or writing may end a socket, which takes it out of clients_.
    QList<QPointer<QWebSocket>> found;
    for (auto it = clients_.cbegin(); it != clients_.cend(); ++it) {
        if (which(*it)) found.append(it.key());
    }
    return found;
}

void RealtimeHub::onText(QWebSocket* socket, const QString& text) {
    const auto it = clients_.find(socket);
    if (it == clients_.end() || it->authenticated) return;   // the channel takes nothing after auth
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    if (frame.value("type").toString() != u"auth" || !frame.value("token").isString()) {
        socket->close(authRefused(), QStringLiteral("auth must be the first message"));
        return;
    }
    if (!authenticate(socket, frame.value("token").toString())) return;
    socket->sendTextMessage(QStringLiteral(R"({"type":"auth.ok"})"));
    sendSticky(socket);
}

bool RealtimeHub::authenticate(QWebSocket* socket, const QString& token) {
    const auto grant = check_(token);
    if (!grant) {
        socket->close(authRefused(), QStringLiteral("invalid token"));
        return false;
    }
    Client& client = clients_[socket];
    client.authenticated = true;
    client.accountId = grant->accountId;
    client.sessionId = grant->sessionId;
    clock_.cancel(client.deadline);
    return true;
}
