#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

// The process-wide hooks of the platform's push bridge: a new push token, and a push message
// the user opened. The root view installs them; the desktop has no push bridge, so nothing
// calls them here.
struct PushHooks {
    std::function<void(const QString& token)> newToken;
    std::function<void(const QJsonObject& payload)> opened;

    static PushHooks& current();
};
