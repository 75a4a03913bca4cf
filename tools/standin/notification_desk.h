#pragma once

#include "reply.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

class Accounts;
class Router;
class StandinClock;
struct Request;
struct Seed;

// The accounts' in-app notifications from the seed's "notifications": each names its account
// ("account", an id or e-mail) and its age ("minutes_ago", dated on this clock at reset), and
// is unread unless "read" is true. Marking read tells the account's realtime listeners with a
// "notifications.read" event, as the service tells its other devices.
class NotificationDesk {
public:
    using Publish = std::function<void(const QString& accountId, const QJsonObject& event)>;

    NotificationDesk(const StandinClock& clock, Publish publish) : clock_(clock), publish_(std::move(publish)) {}

    void load(const Seed& seed, const Accounts& accounts);
    void addRoutes(Router& router);

private:
    Reply list(const Request& request) const;
    Reply markRead(const Request& request);

    const StandinClock& clock_;
    Publish publish_;
    QHash<QString, QList<QJsonObject>> byAccount_;   // newest first, as listed
};
