#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The sharing facts of a phone that somebody else owns and shares with the user.
struct SharedFrom {
    QString shareId;
    QString ownerEmail;
    bool fromTransfer = false;   // made by an ownership transfer: the former owner kept access
    std::optional<QDateTime> expiresAt;   // local time

    // The address before its first "@", unless that "@" leads; else the whole address.
    QString ownerName() const;

    friend bool operator==(const SharedFrom&, const SharedFrom&) = default;
};
