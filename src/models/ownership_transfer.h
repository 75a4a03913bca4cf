#pragma once

#include "models/ownership_status.h"
#include "models/transfer_carry.h"

#include <QDateTime>
#include <QString>

#include <optional>

// An offer to hand a phone's ownership to another account, outgoing or incoming. Its
// countdown reads the time from the process's clock.
struct OwnershipTransfer {
    QString id{};
    QString deviceId{};
    QString deviceName{};   // "Cloud Phone" when the service gives none
    QString fromEmail{};
    QString toEmail{};      // when addressed by e-mail
    std::optional<qint64> toAccountNumber{};   // when addressed by account number
    OwnershipStatus status{};
    QString plan{};
    QString region{};
    QString androidVersion{};
    QString message{};   // the sender's note
    std::optional<QDateTime> expiresAt{};   // local time at which the offer lapses
    std::optional<QDateTime> createdAt{};
    std::optional<TransferCarry> carry{};

    QString toWho() const;      // the account number in groups of four, else the address
    bool isExpired() const;
    // Whole hours left, divided by 24 and rounded half away from zero; 0 once lapsed.
    std::optional<int> daysLeft() const;
    // "Expired", "Expires today" (under 24 whole hours), "1 day left", "N days left"; "" without an end.
    QString countdown() const;
    QString summary() const;    // plan, Android version and region, "·"-joined, empty ones left out

    friend bool operator==(const OwnershipTransfer&, const OwnershipTransfer&) = default;
};
