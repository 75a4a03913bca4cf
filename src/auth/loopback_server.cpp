#include "auth/loopback_server.h"

#include "util/clock.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    default: return "Status";
    }
}

}  // namespace

LoopbackServer::LoopbackServer(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &LoopbackServer::accept);
    connect(server_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        emit failed(server_->errorString());
    });
}

LoopbackServer::~LoopbackServer() { close(); }

bool LoopbackServer::listen(QString& error) {
    if (server_->listen(QHostAddress::LocalHost, 0)) return true;
    error = server_->errorString();
    return false;
}

quint16 LoopbackServer::port() const { return server_->serverPort(); }

void LoopbackServer::close() {
    server_->close();
    heads_.clear();
    // Sockets still owned by the server have no answer under way; answered ones left it.
    for (QTcpSocket* socket : server_->findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void LoopbackServer::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        heads_.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // A connection the browser gave up on; one that was handed on is closed by its reply.
            if (heads_.remove(socket)) socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0) read(socket);
    }
}

void LoopbackServer::read(QTcpSocket* socket) {
    const auto it = heads_.find(socket);
    if (it == heads_.end()) return;   // its head was read already; anything after it is ignored
    it->append(socket->readAll());
    const qsizetype end = it->indexOf("\r\n\r\n");
    if (end < 0) {
        if (it->size() > headLimit) {
            heads_.erase(it);
            reply(socket, 431, {}, {}, {});
        }
        return;
    }
    const QByteArray head = it->left(end);
    heads_.erase(it);
    if (end > headLimit) {
        reply(socket, 431, {}, {}, {});
        return;
    }
    const qsizetype lineEnd = head.indexOf("\r\n");   // none when the head is the request line alone
    const QList<QByteArray> requestLine = (lineEnd < 0 ? head : head.left(lineEnd)).split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        reply(socket, 400, {}, {}, {});
        return;
    }
    if (requestLine[0] != "GET") {
        reply(socket, 405, {{"allow", "GET"}}, {}, {});
        return;
    }
    emit requested(socket, requestLine[1]);
}

void LoopbackServer::reply(QTcpSocket* socket, int status, const Headers& headers, const QByteArray& contentType,
                           const QByteArray& body) {
    // Only a connection that a server still owns waits for its answer.
    if (!socket || !qobject_cast<QTcpServer*>(socket->parent())) return;
    socket->disconnect();
    socket->setParent(nullptr);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->deleteLater();
        return;
    }
    // A browser that stops reading would keep the answer, and the socket, waiting for ever.
    ClockTimer* limit = Clock::current().createTimer(socket);
    limit->setSingleShot(true);
    QObject::connect(limit, &ClockTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    limit->start(answerLimit);
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    for (const auto& [name, value] : headers) answer += name + ": " + value + "\r\n";
    if (!body.isEmpty()) answer += "content-type: " + contentType + "\r\n";
    answer += "content-length: " + QByteArray::number(body.size()) + "\r\nconnection: close\r\n\r\n" + body;
    socket->write(answer);
    socket->disconnectFromHost();
}
