#include "api/webrtc_session.h"

namespace {

struct IceSeed {
    std::optional<QList<QJsonObject>> servers;
    bool supplied = false;
};

IceSeed& iceSeed() {
    static IceSeed seed;
    return seed;
}

} // namespace

void WebRtcSession::seedIceServers(const QList<QJsonObject>& servers) {
    auto& seed = iceSeed();
    if (seed.supplied || servers.isEmpty()) return;
    seed.servers = servers;
}

std::optional<QList<QJsonObject>> WebRtcSession::seededIceServers() {
    return iceSeed().servers;
}

void WebRtcSession::resetIceSeedForTests() {
    iceSeed() = {};
}

void WebRtcSession::supplyIceServers(const QList<QJsonObject>& servers) {
    auto& seed = iceSeed();
    seed.servers = servers;
    seed.supplied = true;
}
