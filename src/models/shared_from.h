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

    friend bool operator==(const SharedFrom&, const SharedFrom&) = default;
};

// An owner as sharing and ownership offers name them, at the start of a sentence too: the
// address before its first "@" read as a name ("jo.anne+x@…" is "Jo Anne"); an address without
// "@", or beginning with one, whole; `nobody` for no address or one whose part before the "@"
// gives no name ("+phones@…").
QString shareOwnerName(const QString& email, const QString& nobody = QStringLiteral("Someone"));
