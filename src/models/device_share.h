#pragma once

#include "models/share_status.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One share of the user's own phone with another account.
struct DeviceShare {
    QString id{};
    QString email{};   // "" when shared by account number
    ShareStatus status{};
    std::optional<qint64> accountNumber{};   // the recipient's
    bool fromTransfer = false;   // made when the phone was handed over and the former owner kept access
    std::optional<QDateTime> expiresAt{};   // local time
    std::optional<QDateTime> createdAt{};
    std::optional<QString> inviteUrl{};     // the link the recipient can open

    QString who() const;   // the account number in groups of four, else the address

    friend bool operator==(const DeviceShare&, const DeviceShare&) = default;
};
