#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The proxy a phone uses, as the service reports it. The password never comes back; only
// whether one is stored.
struct DeviceProxy {
    QString scheme;
    QString host;
    int port = 0;
    QString username;
    bool hasPassword = false;
    QStringList bypass;              // destinations reached without the proxy
    std::optional<QString> proxyId;  // the saved proxy it was applied from
    QString name;                    // that saved proxy's name; "" when none
    bool enabled = true;             // switched on; true when the service does not say

    // "socks5://p.example:1080"
    QString label() const { return scheme + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(port); }

    friend bool operator==(const DeviceProxy&, const DeviceProxy&) = default;
};
