#pragma once

#include "desktop/link_line.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The first message of the phone-window link, "open": what a phone window lives on.
struct ViewerHandoff {
    QString deviceId;
    QString baseUrl;
    QString accessToken;
    std::optional<QString> theme;   // "system", "light" or "dark", when the main window passes one
    int cascade = 0;                // registered windows including this one; 1 for the first
    // The window's title, for a spare process, which was started before its phone was known;
    // a window started for its phone has it as an argument instead.
    std::optional<QString> title;

    // The "open" message, its members in the link's order; "theme" and "title" only when there
    // is one.
    LinkLine::Members toMembers() const;
    QJsonObject toJson() const;
    // Lenient about absent members (empty texts, no theme, cascade 0; a fractional cascade is
    // truncated); none when a member has the wrong kind.
    static std::optional<ViewerHandoff> fromJson(const QJsonObject& open);

    bool operator==(const ViewerHandoff&) const = default;
};
