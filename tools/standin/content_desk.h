#pragma once

#include "reply.h"

#include <QJsonArray>
#include <QJsonObject>

class Router;
class StandinClock;
struct Request;
struct Seed;

// The service's public content from the seed's "content": news posts ("posts"), the live
// incidents ("live"), the help centre's index ("kb") and its guides ("guides"), and the
// pictures they show under "/img/". No route needs a token. A post's thumbnail path that
// begins with "/img/" is answered as an address on this server, so the demo shows it; guide
// bodies keep theirs root-relative, as the web site writes them.
class ContentDesk {
public:
    explicit ContentDesk(const StandinClock& clock) : clock_(clock) {}

    void load(const Seed& seed);
    void addRoutes(Router& router);
    void addControlRoutes(Router& router);

private:
    Reply newsList(const Request& request) const;
    Reply live(const Request& request) const;
    Reply post(const Request& request) const;
    Reply kbIndex() const;
    Reply guide(const Request& request) const;
    Reply picture(const Request& request) const;
    Reply replaceLive(const Request& request);
    // A post as listed: times given in minutes before now become stamps, pictures addresses here.
    QJsonObject listed(QJsonObject post, const Request& request) const;

    const StandinClock& clock_;
    QJsonArray posts_;
    QJsonArray live_;
    QJsonArray kb_;
    QJsonArray guides_;
};
