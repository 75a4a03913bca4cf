#include "fake_gateway.h"

#include "support/run_task.h"

#include <QJsonDocument>

namespace stream_test {

FakeGateway::FakeGateway() : server_(QStringLiteral("fake gateway"), QWebSocketServer::NonSecureMode) {
    QObject::connect(&server_, &QWebSocketServer::newConnection, &server_, [this] { onConnection(); });
    if (!server_.listen(QHostAddress::LocalHost, 0)) ADD_FAILURE() << "the fake gateway cannot listen";
}

FakeGateway::~FakeGateway() {
    for (auto& peer : peers_) {
        if (peer->socket) peer->socket->abort();
        delete peer->socket.data();
    }
}

QString FakeGateway::url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(port()); }

ApiStreamSession FakeGateway::session(const QString& ticket) const {
    return ApiStreamSession(QJsonObject{{"session_id", "ss-1"}, {"ticket", ticket}, {"gateway_url", url()}});
}

void FakeGateway::onConnection() {
    while (QWebSocket* socket = server_.nextPendingConnection()) {
        auto peer = std::make_unique<Peer>();
        Peer* p = peer.get();
        p->socket = socket;
        p->target = socket->requestUrl().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this, p, socket](const QString& text) {
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            p->frames.append(frame);
            if (answerPings && frame.value("type").toString() == u"ping") {
                const QJsonObject pong{{"type", "pong"}, {"payload", QJsonObject{{"t", frame["payload"].toObject()["t"]}}}};
                socket->sendTextMessage(QString::fromUtf8(QJsonDocument(pong).toJson(QJsonDocument::Compact)));
            }
        });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [p] { ++p->binaryFrames; });
        QObject::connect(socket, &QWebSocket::disconnected, socket, [p, socket] {
            p->closed = true;
            p->closeCode = static_cast<int>(socket->closeCode());   // an application code lies outside the enumeration
            p->closeReason = socket->closeReason();
        });
        peers_.push_back(std::move(peer));
    }
}

bool FakeGateway::waitForPeers(int count) { return test::waitUntil([&] { return peerCount() >= count; }); }

bool FakeGateway::waitForFrames(int count, int index) {
    return test::waitUntil([&] { return peerCount() > index && peer(index).frames.size() >= count; });
}

bool FakeGateway::waitClosed(int index) {
    return test::waitUntil([&] { return peerCount() > index && peer(index).closed; });
}

QStringList FakeGateway::types(int index, bool withPings) const {
    QStringList out;
    for (const QJsonObject& frame : peers_.at(static_cast<size_t>(index))->frames) {
        const QString type = frame.value("type").toString();
        if (withPings || type != u"ping") out.append(type);
    }
    return out;
}

bool FakeGateway::roundTrip(int index) {
    bool answered = false;
    QWebSocket* socket = peer(index).socket;
    const auto connection = QObject::connect(socket, &QWebSocket::pong, socket, [&] { answered = true; });
    socket->ping("sync");
    const bool ok = test::waitUntil([&] { return answered; });
    QObject::disconnect(connection);
    return ok;
}

void FakeGateway::send(const QJsonObject& frame, int index) {
    sendRaw(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)), index);
}

void FakeGateway::sendRaw(const QString& text, int index) { peer(index).socket->sendTextMessage(text); }

void FakeGateway::sendBinary(const QByteArray& data, int index) { peer(index).socket->sendBinaryMessage(data); }

void FakeGateway::close(int code, const QString& reason, int index) {
    peer(index).socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

void FakeGateway::abort(int index) { peer(index).socket->abort(); }

}  // namespace stream_test
