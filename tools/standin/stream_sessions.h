#pragma once

#include "reply.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

class Catalogue;
class Phones;
class Router;
class StandinClock;
struct Request;
struct StandinSettings;

// Stream sessions of running phones: each comes with a short-lived ticket for the gateway,
// which can be re-issued while the session lasts.
class StreamSessions {
public:
    StreamSessions(StandinClock& clock, const StandinSettings& settings, const Catalogue& catalogue, Phones& phones);

    void addRoutes(Router& router);
    void clear() { sessions_.clear(); }
    // The open sessions with their current tickets, and back.
    QJsonArray snapshot() const;
    void restore(const QJsonArray& saved);
    // The gateway's websocket base address as clients are told it.
    void setGatewayUrl(const QString& url) { gatewayUrl_ = url; }
    // The session whose current, unexpired ticket this is; none for any other text.
    std::optional<QString> admit(const QString& ticket) const;
    // A stream session of the phone is open.
    bool isOpen(const QString& phoneId) const;

private:
    struct Session {
        QString id;
        QString phoneId;
        QString accountId;
        QString ticket;
        qint64 ticketExpiresMs = 0;
    };

    Reply create(const Request& request);
    Reply reissue(const Request& request);
    Reply close(const Request& request);

    Session& owned(const Request& request);
    void requireRunning(const QString& phoneId) const;
    QJsonObject toJson(const Session& session) const;
    void newTicket(Session& session);

    StandinClock& clock_;
    const StandinSettings& settings_;
    const Catalogue& catalogue_;
    Phones& phones_;
    QString gatewayUrl_;
    QHash<QString, Session> sessions_;
};
