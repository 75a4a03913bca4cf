#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

// A websocket that could not be opened, or that broke while open. Its text never holds the
// socket's address: the gateway's query carries a ticket.
class AppSocketError : public std::runtime_error {
public:
    // `socketError` is the QAbstractSocket::SocketError, or -1 for an address that does not parse.
    AppSocketError(int socketError, const QString& message);
    int socketError() const { return socketError_; }

private:
    int socketError_;
};

// Held by whoever dials, for as long as it may dial: stop() abandons every connect() it was
// handed that is still opening. Such a connect() throws AppSocketError on the next turn of the
// event loop instead of waiting for the peer, and leaves no socket open.
class SocketDialStop final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void stop() { emit stopped(); }

signals:
    void stopped();
};

// The one websocket of the streaming stack (the gateway link and the realtime channel).
// Events are held from the moment the socket opens until listen(), so nothing is lost
// between the open and the owner's wiring.
class AppSocket : public QObject {
    Q_OBJECT
public:
    // Opens a websocket to `url` (taken as encoded, never re-encoded). When a pre-warm of the
    // same host and port started less than 15 s ago, waits at most 2 s for it and, if it
    // succeeded, resumes its TLS session. Throws AppSocketError, also when `stop` is stopped
    // before the socket opens.
    static QCoro::Task<std::unique_ptr<AppSocket>> connect(QString url, QPointer<const SocketDialStop> stop = {});
    // Starts a pre-warm of the URL's host and returns at once; nothing under test.
    static void prewarm(const QString& url);

    // Delivers what arrived since the socket opened, then every later event, through the
    // signals below; the delivery of held events starts from the event loop, never inside this call.
    virtual void listen() = 0;
    // Sends one text frame.
    virtual void add(const QString& text) = 0;
    // Completes when the close handshake is over (at once when already closed). The reason is
    // cut to the 123 bytes a close frame holds, on a character boundary.
    virtual QCoro::Task<> close(std::optional<int> code = std::nullopt,
                                std::optional<QString> reason = std::nullopt) = 0;

    // The code and reason of the close frame the peer sent; none while open, and when the
    // connection ended without one.
    virtual std::optional<int> closeCode() const = 0;
    virtual std::optional<QString> closeReason() const = 0;
    // The upgrade went out over a warmed path (with the pre-warm's TLS session, if any).
    virtual bool warm() const = 0;

signals:
    void textReceived(const QString& text);
    void binaryReceived(const QByteArray& data);
    // The socket broke; `done` follows unless the receiver stops listening.
    void failed(int socketError, const QString& message);
    // The socket closed, by either side.
    void done();

protected:
    using QObject::QObject;
};
