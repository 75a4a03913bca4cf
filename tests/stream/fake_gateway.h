#pragma once

#include "records/api_stream_session.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <optional>
#include <vector>

namespace stream_test {

// A stream gateway on loopback that a test drives by hand: it keeps every socket that
// connects, the frames each sent and how each was closed, and sends or closes on request.
// It answers nothing by itself unless told to answer pings.
class FakeGateway {
public:
    struct Peer {
        QPointer<QWebSocket> socket;
        QString target;              // the path and query the client asked for
        QList<QJsonObject> frames;   // text frames, decoded
        int binaryFrames = 0;
        bool closed = false;
        std::optional<int> closeCode;   // of the client's close frame
        QString closeReason;
    };

    FakeGateway();
    ~FakeGateway();

    QString url() const;   // ws://127.0.0.1:<port>
    quint16 port() const { return server_.serverPort(); }
    // A stream session that points here.
    ApiStreamSession session(const QString& ticket = QStringLiteral("tk-1")) const;

    bool answerPings = false;

    bool waitForPeers(int count);
    Peer& peer(int index = 0) { return *peers_.at(static_cast<size_t>(index)); }
    int peerCount() const { return static_cast<int>(peers_.size()); }
    bool waitForFrames(int count, int index = 0);
    bool waitClosed(int index = 0);
    // The "type" of every frame the peer sent, in order; pings left out unless asked for.
    QStringList types(int index = 0, bool withPings = false) const;

    // Sends a protocol-level ping, which the client's socket answers by itself, and waits for
    // the pong: by then the client has read every frame sent before, and the gateway has
    // every frame the client sent before answering.
    bool roundTrip(int index = 0);
    void send(const QJsonObject& frame, int index = 0);
    void sendRaw(const QString& text, int index = 0);
    void sendBinary(const QByteArray& data, int index = 0);
    void close(int code, const QString& reason, int index = 0);
    // Drops the connection without a close frame.
    void abort(int index = 0);
    // Takes no further connection; the open ones stay.
    void stopListening() { server_.close(); }

private:
    void onConnection();

    QWebSocketServer server_;
    std::vector<std::unique_ptr<Peer>> peers_;
};

}  // namespace stream_test
