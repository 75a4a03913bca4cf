#pragma once

#include "reply.h"

#include <QJsonObject>

#include <optional>

class Router;
struct Request;
struct Seed;

// The desktop release the service publishes for Windows: the seed's "release" (minimum "" and
// latest "1.12.73" unless it says otherwise), replaced or withdrawn by a control route.
class ReleaseDesk {
public:
    void load(const Seed& seed);
    void addRoutes(Router& router);
    void addControlRoutes(Router& router);

private:
    Reply release(const Request& request) const;
    Reply publish(const Request& request);

    std::optional<QJsonObject> published_;   // none: the route answers 404, as a service without a release
};
