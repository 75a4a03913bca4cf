#pragma once

#include "test_phone.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;
class Router;
struct Request;
struct Reply;

// The stream gateway at "/v1/connect?ticket=…". A socket whose ticket is the current one of a
// stream session stays; any other is closed with 4401. Every {"type": "ping"} is answered
// with a "pong" carrying its "t". Under test, control routes stop the pongs, send any frame,
// close the sockets with any code and reason, and list the sockets admitted and whether each
// is still open.
class StreamGateway : public QObject {
    Q_OBJECT
public:
    // The session a ticket admits, or none.
    using TicketCheck = std::function<std::optional<QString>(const QString& ticket)>;

    explicit StreamGateway(TicketCheck check, QObject* parent = nullptr);

    void accept(std::unique_ptr<QWebSocket> socket);
    void addControlRoutes(Router& router);
    // Closes every socket and answers pings again.
    void reset();

private:
    QList<QWebSocket*> sockets(const QString& sessionId) const;
    void onText(QWebSocket* socket, const QString& text);
    Reply pings(const Request& request);
    Reply send(const Request& request);
    Reply close(const Request& request);
    Reply phone(const Request& request);
    Reply inputs(const Request& request);
    Reply feedback(const Request& request);
    Reply refuse(const Request& request);
    Reply clipboard(const Request& request);
    Reply connections(const Request& request);
    void onControl(QWebSocket* socket, const QString& type, const QJsonObject& payload);
    void onInput(const QString& text);
    void sendTo(QWebSocket* socket, const QString& type, const QJsonObject& payload);

    TicketCheck check_;
    QHash<QWebSocket*, QString> sessions_;   // admitted sockets and their stream sessions
    QHash<QWebSocket*, TestPhone*> phones_;
    // Every socket admitted since the last reset, {"session", "open"}, oldest first; the open
    // ones by their place in it.
    QJsonArray connections_;
    QHash<QWebSocket*, qsizetype> openConnections_;
    bool answerPings_ = true;
    QStringList greetings_;   // sent to each socket as it is admitted
    TestPhone::Options phoneOptions_;   // for the phones of later offers
    bool answerOffers_ = true;
    int refusals_ = 0;   // dials still to be refused as with a spent ticket
    QList<std::shared_ptr<const TestPhone::Feedback>> feedback_;   // of every phone since the last reset
    QList<std::shared_ptr<const TestPhone::Arrivals>> arrivals_;   // the same, of what the viewers sent
    QStringList inputs_;
    QStringList offers_;
    QJsonArray messages_;   // every {"type", "payload"} the viewers sent, pings left out

    // The phone's clipboard
    QString clipboard_;
    QString selection_;
    int clipboardFailures_ = 0;   // reads still to be refused with "clipboard_failed"
    bool keyboardSync_ = true;
};
