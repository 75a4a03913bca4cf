/*
 * Turns a poll answer into a status and, if one can be built, a session. The two are read
 * independently, so an approved status does not guarantee a session, and a caller has to check
 * both before treating the sign-in as finished.
 */
#include "records/api_device_login_poll.h"

using namespace Qt::Literals::StringLiterals;

DeviceLoginStatus ApiDeviceLoginPoll::status() const {
    const QJsonValue value = at("status"_L1);
    const QString status = value.isString() ? value.toString() : QString();
    if (status == "approved"_L1) return DeviceLoginStatus::approved;
    if (status == "denied"_L1) return DeviceLoginStatus::denied;
    return DeviceLoginStatus::pending;
}

std::optional<AuthSession> ApiDeviceLoginPoll::session() const {
    const auto session = objectIfPresent("session"_L1);
    if (!session || !session->value("access_token"_L1).isString() || !session->value("refresh_token"_L1).isString())
        return std::nullopt;
    try {
        return AuthSession::fromJson(*session);
    } catch (const DecodingFault&) {
        return std::nullopt;   // a malformed session reads as none, whatever is wrong with it
    }
}
