#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QWebSocketServer>

#include <memory>

class QTcpSocket;
class QWebSocket;

namespace stream_test {

// A gateway host as a pre-warm meets it: a plain request gets an HTTP answer (or none, as
// scripted), and a websocket upgrade on the same port is taken over by a websocket server,
// over TLS when asked for.
class GatewayHost {
public:
    enum class Plain {
        notFound,   // 404 with a short body
        badRequest, // 400, as a websocket-only path answers a plain GET
        hold,       // no answer until release()
        drop,       // the connection closes unanswered
    };

    explicit GatewayHost(bool tls = false);
    ~GatewayHost();

    QString url() const;   // ws://127.0.0.1:<port>, or wss://
    Plain plain = Plain::notFound;
    QList<QByteArray> plainRequests;   // the request lines of plain requests
    int upgrades() const { return static_cast<int>(sockets_.size()); }
    // Answers the held requests with 404.
    void release();

private:
    void onConnection(QTcpSocket* socket);
    void onReadable(QTcpSocket* socket);

    bool tls_;
    std::unique_ptr<QTcpServer> tcp_;
    QWebSocketServer websockets_;
    QList<QPointer<QTcpSocket>> held_;
    QList<QWebSocket*> sockets_;
};

}  // namespace stream_test
