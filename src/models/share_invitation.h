#pragma once

#include "models/share_status.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A phone that another account shares with the user.
struct ShareInvitation {
    QString id{};
    QString deviceId{};
    QString deviceName{};   // "Cloud Phone" when the service gives none
    QString ownerEmail{};
    ShareStatus status{};
    std::optional<QDateTime> expiresAt{};   // local time
    std::optional<QDateTime> createdAt{};

    friend bool operator==(const ShareInvitation&, const ShareInvitation&) = default;
};
