#pragma once

#include <QString>

#include <optional>

// The service's description of the desktop release, judged against the running version.
struct AppRelease {
    QString minimum{};   // the lowest version still allowed; "" when none
    QString latest{};    // "" when none
    QString url{};       // the installer's address
    QString message{};
    QString sha256{};    // the installer's digest
    std::optional<qint64> size{};   // the installer's size in bytes

    bool blocks() const;        // the running version is below the minimum: update before use
    bool isNewerThan() const;   // the running version is below the latest: an update is available

    friend bool operator==(const AppRelease&, const AppRelease&) = default;
};
