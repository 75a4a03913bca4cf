#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A news post or a service incident.
struct NewsPost {
    QString slug{};
    std::optional<QString> thumbnailLight{};   // picture addresses per theme
    std::optional<QString> thumbnailDark{};
    QString kind{};
    QString title{};
    QString summary{};
    std::optional<QDateTime> publishedAt{};
    QString severity{};   // "minor", …
    QString state{};      // "monitoring", "resolved", …
    std::optional<QDateTime> startedAt{};

    // Not once it is monitored or resolved; otherwise unless it is minor.
    bool isSevere() const;
};
