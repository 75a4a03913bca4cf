#pragma once

#include "reply.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

class Router;
class StandinClock;
class TokenBook;
struct Request;

// Sign-in by approval: a client that is not signed in starts a request and polls it; a
// signed-in client of an account looks it up and approves or denies it, which hands the
// poller a session of that account.
class DeviceLogins {
public:
    DeviceLogins(TokenBook& tokens, StandinClock& clock);

    void addRoutes(Router& router);
    void clear() { requests_.clear(); }

private:
    struct Pending {
        QString secret;
        QString userCode;
        QJsonObject client;
        QString ip;
        qint64 createdMs = 0;
        QString status = QStringLiteral("pending");   // "approved", "denied"
        QString approvedBy;                            // the account that approved
        bool handedOut = false;                        // the session went to the poller
    };

    Reply start(const Request& request);
    Reply poll(const Request& request);
    Reply lookUp(const Request& request);
    Reply decide(const Request& request, bool approve);
    Pending& live(const QString& id);

    TokenBook& tokens_;
    StandinClock& clock_;
    QHash<QString, Pending> requests_;
};
