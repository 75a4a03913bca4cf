/*
 * Reads a sign-in request, taking the details of the asking client from a nested object. The
 * client getters go through clientObject(), so a "client" of the wrong kind faults in each of
 * them, and in platformLabel() through clientPlatform().
 */
#include "records/api_device_login_request.h"

using namespace Qt::Literals::StringLiterals;

QString ApiDeviceLoginRequest::userCode() const { return text("user_code"_L1); }
QString ApiDeviceLoginRequest::status() const { return text("status"_L1, QStringLiteral("pending")); }
// A request sent without a status counts as pending, because status() supplies that default.
bool ApiDeviceLoginRequest::isPending() const { return status() == "pending"_L1; }
std::optional<QDateTime> ApiDeviceLoginRequest::requestedAt() const { return time("requested_at"_L1); }
QString ApiDeviceLoginRequest::ip() const { return text("ip"_L1); }
QString ApiDeviceLoginRequest::location() const { return text("location"_L1); }

QJsonObject ApiDeviceLoginRequest::clientObject() const { return strictObject("client"_L1).value_or(QJsonObject()); }
QString ApiDeviceLoginRequest::clientName() const { return wire::text(clientObject(), "name"_L1); }
QString ApiDeviceLoginRequest::clientVersion() const { return wire::text(clientObject(), "version"_L1); }
QString ApiDeviceLoginRequest::clientPlatform() const { return wire::text(clientObject(), "platform"_L1); }

QString ApiDeviceLoginRequest::platformLabel() const {
    // Lower case serves the matching only: "MACOS" becomes "macOS", while "FreeBSD" matches
    // nothing and keeps its own capitals.
    const QString platform = clientPlatform();
    const QString key = platform.toLower();
    if (key == "windows"_L1) return QStringLiteral("Windows");
    if (key == "macos"_L1) return QStringLiteral("macOS");
    if (key == "linux"_L1) return QStringLiteral("Linux");
    if (key == "android"_L1) return QStringLiteral("Android");
    if (key == "ios"_L1) return QStringLiteral("iOS");
    return platform;
}
