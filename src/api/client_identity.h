#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// Who this client is: the device id sent with every request, the version, the computer's
// host name and Windows release, and the user agent built from them. Process-wide; loaded
// once at start, right after the service client is made.
class ClientIdentity {
public:
    // Fills everything below; every step falls back to "" and it never fails.
    static QCoro::Task<> load();

    static QString deviceId();      // "" until loaded, or when no id could be established
    static QString hostName();
    static QString osRelease();     // "11", "10.0.19045", or ""
    static QString machineGuid();
    static QString appVersion();

    // "Orvane Cloud/<version> (Windows <release>; <host>)", built anew on each call.
    static QString userAgent();

    // The trimmed text when it is 8-128 of A-Z a-z 0-9 . _ : -
    static std::optional<QString> validDeviceId(const QString& text);
    // A random version 4 UUID from the system's secure random source.
    static QString newDeviceId();

    // A readable label of another sign-in's client, such as "Edge on Windows".
    static QString describe(const QString& userAgent);
    static QString browserName(const QString& userAgent);

    static void resetForTests();

private:
    static QString desktopRelease(const QString& versionText);
    static QCoro::Task<QString> loadDeviceId();
};
