#pragma once

#include "models/device_proxy.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// A phone's proxy remembered on this computer when it was removed, so that it can be put back.
// Either it names a saved proxy, or it holds an address. No password is ever remembered:
// `hasPassword` only says that the service held one.
struct RememberedProxy {
    std::optional<QString> proxyId;
    QString scheme;
    QString host;
    int port = 0;
    QString username;
    bool hasPassword = false;
    QStringList bypass;

    static RememberedProxy of(const DeviceProxy& proxy);
    // None for anything that is not a usable stored form.
    static std::optional<RememberedProxy> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    friend bool operator==(const RememberedProxy&, const RememberedProxy&) = default;
};
