/*
 * Stands in for a gateway on a single loopback port that takes both plain HTTP and websocket
 * upgrades. New connections are peeked at until the request head is complete, then either handed
 * untouched to the websocket server or answered as the scripted mode says. The mode is read when
 * the head is complete, so a test sets it before the request arrives.
 */
#include "gateway_host.h"

#include "loopback_tls.h"

#include <QSslServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <gtest/gtest.h>

namespace stream_test {

namespace {

void answerNotFound(QTcpSocket* socket) {
    socket->write("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n\r\nnot found");
}

}  // namespace

GatewayHost::GatewayHost(bool tls)
    : tls_(tls), websockets_(QStringLiteral("gateway host"), QWebSocketServer::NonSecureMode) {
    if (tls) {
        // TLS ends at this listener, so the websocket server can stay in non-secure mode for both
        // schemes.
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(loopbackServerTls());
        tcp_ = std::move(server);
    } else {
        tcp_ = std::make_unique<QTcpServer>();
    }
    QObject::connect(tcp_.get(), &QTcpServer::pendingConnectionAvailable, tcp_.get(), [this] {
        while (QTcpSocket* socket = tcp_->nextPendingConnection()) onConnection(socket);
    });
    QObject::connect(&websockets_, &QWebSocketServer::newConnection, &websockets_, [this] {
        while (QWebSocket* socket = websockets_.nextPendingConnection()) sockets_.append(socket);
    });
    // Port 0 lets the system pick a free port, which url() reads back.
    if (!tcp_->listen(QHostAddress::LocalHost, 0)) ADD_FAILURE() << "the gateway host cannot listen";
}

GatewayHost::~GatewayHost() {
    // The server hands its sockets over to us.
    for (QWebSocket* socket : sockets_) {
        socket->abort();
        delete socket;
    }
}

QString GatewayHost::url() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? QStringLiteral("wss") : QStringLiteral("ws")).arg(tcp_->serverPort());
}

void GatewayHost::onConnection(QTcpSocket* socket) {
    QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket] { onReadable(socket); });
    // Bytes that came in before the connect above raise no new readyRead.
    if (socket->bytesAvailable() > 0) onReadable(socket);
}

void GatewayHost::onReadable(QTcpSocket* socket) {
    // Only peeked, so an upgrade reaches the websocket server whole.
    const QByteArray head = socket->peek(socket->bytesAvailable());
    if (!head.contains("\r\n\r\n")) return;
    // From here on the socket has one owner and is handled once, even if more bytes follow.
    QObject::disconnect(socket, &QIODevice::readyRead, socket, nullptr);
    if (head.toLower().contains("upgrade: websocket")) {
        websockets_.handleConnection(socket);
        return;
    }
    socket->readAll();
    plainRequests.append(head.left(head.indexOf("\r\n")));
    switch (plain) {
    case Plain::notFound: answerNotFound(socket); break;
    case Plain::badRequest:
        socket->write("HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n\r\nbad request");
        break;
    case Plain::hold: held_.append(socket); break;
    case Plain::drop: socket->abort(); break;
    }
}

void GatewayHost::release() {
    // The list is emptied first, so a second call answers nobody twice; sockets destroyed
    // meanwhile read as null.
    for (const auto& socket : std::exchange(held_, {})) {
        if (socket) answerNotFound(socket);
    }
}

}  // namespace stream_test
