#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <utility>

class QTcpServer;
class QTcpSocket;

// A short-lived HTTP/1.1 server on 127.0.0.1, port chosen by the system, that reads one request
// head per connection and hands its target on. Each connection is read on its own, so an idle
// socket that a browser opens ahead of time never holds up the one that carries the request.
class LoopbackServer : public QObject {
    Q_OBJECT
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    // A head longer than this is refused (431) and its connection closed.
    static constexpr qsizetype headLimit = 16 * 1024;
    // An answered connection is cut off after this, whether or not the answer got out.
    static constexpr std::chrono::seconds answerLimit{5};

    explicit LoopbackServer(QObject* parent = nullptr);
    ~LoopbackServer() override;

    // False, with the reason in `error`, when no port could be bound.
    bool listen(QString& error);
    quint16 port() const;
    // Stops listening and aborts every connection still waiting for its answer; answers under
    // way are written out first.
    void close();

    // Answers the request read on `socket` (content type and length from the body; no body for
    // an empty one) and closes the connection once the answer is out. The socket then no longer
    // belongs to any server, so closing the server cannot cut the answer off.
    static void reply(QTcpSocket* socket, int status, const Headers& headers, const QByteArray& contentType,
                      const QByteArray& body);

signals:
    // A GET head arrived: its target (path and query, as sent). The socket stays open until
    // reply() or close().
    void requested(QTcpSocket* socket, const QByteArray& target);
    // The listening socket failed.
    void failed(const QString& error);

private:
    void accept();
    void read(QTcpSocket* socket);

    QTcpServer* server_;
    QHash<QTcpSocket*, QByteArray> heads_;   // connections whose head is still arriving
};
