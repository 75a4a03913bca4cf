#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>

#include <optional>

// The media side of one open phone: a receive-only peer connection with its data channels.
//
// The ICE servers are process-wide: the region list seeds them so a viewer can start its offer
// before its stream session exists, and once any session has supplied its own servers the seed
// is fixed for the rest of the process.
class WebRtcSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Makes `servers` the default of later sessions unless a session already supplied servers
    // or the list is empty.
    static void seedIceServers(const QList<QJsonObject>& servers);
    static std::optional<QList<QJsonObject>> seededIceServers();

    // Tests run many sessions in one process.
    static void resetIceSeedForTests();

protected:
    // A session's own servers: they become the seed and fix it.
    static void supplyIceServers(const QList<QJsonObject>& servers);
};
