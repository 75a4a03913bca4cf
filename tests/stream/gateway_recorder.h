#pragma once

#include "stream/gateway_connection.h"

#include <QStringList>

#include <exception>

namespace stream_test {

// Every event a connection publishes, one line each ("callState active", "viewers 2"), so a
// test compares what came out as a list.
class GatewayRecorder {
public:
    explicit GatewayRecorder(GatewayConnection& connection);

    QStringList events;
    QList<GatewayEnd> ends;
    QList<QJsonObject> remoteIce;
};

// What a task that failed threw, as a short text: "GatewayEnded", "GatewayTicketExpired",
// "state: <text>", "socket"; "" when it did not fail.
std::string failureOf(std::exception_ptr error);

}  // namespace stream_test
