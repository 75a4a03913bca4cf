#pragma once

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace test {

// A loopback server that accepts connections and never says a word: a websocket dialled to it
// stays in its upgrade until the client gives up.
class SilentServer {
public:
    SilentServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* peer = server_.nextPendingConnection()) peers_.append(peer);
        });
    }

    // ws://127.0.0.1:<port><path>
    QString url(const QString& path) const { return QStringLiteral("ws://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path); }
    int accepted() const { return int(peers_.size()); }
    // Accepted connections the client has not closed.
    int open() const {
        return int(std::count_if(peers_.begin(), peers_.end(), [](const QPointer<QTcpSocket>& peer) {
            return peer && peer->state() == QAbstractSocket::ConnectedState;
        }));
    }

private:
    QTcpServer server_;
    QList<QPointer<QTcpSocket>> peers_;
};

}  // namespace test
