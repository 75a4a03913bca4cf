#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;
class StandinClock;
struct Grant;

// The account-wide realtime channel at "/v1". A socket authenticates with its first frame,
// {"type": "auth", "token"} answered by {"type": "auth.ok"}, or with "?token=" in its URL.
// A socket that has not authenticated within ten seconds on the stand-in's clock is closed.
// Events carry "seq": state and progress events of one phone share one sequence, every
// other event follows its account's sequence. Sequences only grow for the life of the
// process, across resets too: a client keeps its last "seq" over a reconnect and would
// drop a number it has seen.
class RealtimeHub : public QObject {
    Q_OBJECT
public:
    using TokenCheck = std::function<std::optional<Grant>(const QString& token)>;

    RealtimeHub(StandinClock& clock, TokenCheck check, QObject* parent = nullptr);

    void accept(std::unique_ptr<QWebSocket> socket);

    // Sends the event to the account's authenticated sockets, or to all of them when
    // `accountId` is empty. Fills in "seq" (unless given) and "at"; gives the event as sent
    // and how many sockets it reached.
    std::pair<QJsonObject, int> publish(const QString& accountId, QJsonObject event);
    // Closes the account's sockets (all when `accountId` is empty); gives how many.
    int close(const QString& accountId, int code, const QString& reason);
    void closeSession(const QString& sessionId, int code, const QString& reason);
    // Closes every socket and forgets the raw frames and the refusal below.
    void reset();

    // Frames sent as they are, not as events: a text or binary frame each.
    struct RawFrame {
        bool binary = false;
        QByteArray data;
    };
    // Sends the frames to the account's authenticated sockets (all when `accountId` is empty)
    // and, with `onEveryConnect`, again to each socket that authenticates later, after its
    // "auth.ok". Gives how many sockets they reached now.
    int sendRaw(const QString& accountId, const QList<RawFrame>& frames, bool onEveryConnect);
    // The next `times` sockets opened without a token in their URL are closed with 4401 and
    // `reason` before any frame.
    void refuseNextFrameSockets(const QString& reason, int times) {
        refuseReason_ = reason;
        refuseLeft_ = times;
    }

private:
    struct Client {
        bool authenticated = false;
        QString accountId;
        QString sessionId;
        quint64 deadline = 0;   // the clock's timer that ends a socket still unauthenticated
    };

    QList<QPointer<QWebSocket>> sockets(const std::function<bool(const Client&)>& which) const;
    void onText(QWebSocket* socket, const QString& text);
    bool authenticate(QWebSocket* socket, const QString& token);
    static void send(QWebSocket* socket, const QList<RawFrame>& frames);
    void sendSticky(QWebSocket* socket);

    struct StickyFrames {
        QString accountId;   // every account when empty
        QList<RawFrame> frames;
    };

    StandinClock& clock_;
    TokenCheck check_;
    QHash<QWebSocket*, Client> clients_;
    QHash<QString, qint64> sequences_;
    QList<StickyFrames> sticky_;
    QString refuseReason_;
    int refuseLeft_ = 0;
};
