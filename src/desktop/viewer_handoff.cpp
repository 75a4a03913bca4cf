/*
 * Turns the link's "open" message into a struct and back. toMembers() fixes the content and order,
 * toJson() builds on it, and fromJson() reads the same keys from an object, giving up on the first
 * member of a wrong kind. Nothing here checks that the texts are filled in; an empty object yields
 * a default handoff.
 */
#include "desktop/viewer_handoff.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// An absent member is the empty text; a member of another kind spoils the message.
bool readHandoffText(const QJsonObject& open, const QString& key, QString& into) {
    // A JSON null is not undefined, so it counts as a wrong kind and is refused, unlike an absent
    // member.
    const QJsonValue value = open.value(key);
    if (value.isUndefined()) return true;
    if (!value.isString()) return false;
    into = value.toString();
    return true;
}

}  // namespace

LinkLine::Members ViewerHandoff::toMembers() const {
    LinkLine::Members members{{QStringLiteral("type"), QStringLiteral("open")},
                              {QStringLiteral("deviceId"), deviceId},
                              {QStringLiteral("baseUrl"), baseUrl},
                              {QStringLiteral("accessToken"), accessToken}};
    if (theme) members.append({QStringLiteral("theme"), *theme});
    members.append({QStringLiteral("cascade"), cascade});
    if (title) members.append({QStringLiteral("title"), *title});
    return members;
}

QJsonObject ViewerHandoff::toJson() const {
    QJsonObject open;
    // QJsonObject sorts by key, so the link's order is lost here; a caller that needs it takes
    // toMembers().
    for (const auto& [key, value] : toMembers()) open.insert(key, value);
    return open;
}

std::optional<ViewerHandoff> ViewerHandoff::fromJson(const QJsonObject& open) {
    ViewerHandoff handoff;
    if (!readHandoffText(open, QStringLiteral("deviceId"), handoff.deviceId) ||
        !readHandoffText(open, QStringLiteral("baseUrl"), handoff.baseUrl) ||
        !readHandoffText(open, QStringLiteral("accessToken"), handoff.accessToken)) {
        return std::nullopt;
    }
    // Read without the helper, because an absent theme must stay none and not become an empty
    // text.
    const QJsonValue theme = open.value(QStringLiteral("theme"));
    if (!theme.isUndefined()) {
        if (!theme.isString()) return std::nullopt;
        handoff.theme = theme.toString();
    }
    const QJsonValue title = open.value(QStringLiteral("title"));
    if (!title.isUndefined()) {
        if (!title.isString()) return std::nullopt;
        handoff.title = title.toString();
    }
    const QJsonValue cascade = open.value(QStringLiteral("cascade"));
    if (!cascade.isUndefined()) {
        if (!cascade.isDouble()) return std::nullopt;
        // Clamped before converting: any number may arrive.
        const double number = std::trunc(cascade.toDouble());
        constexpr double highest = std::numeric_limits<int>::max();
        // Examples: 2.9 gives 2, 1e12 gives 2147483647 and -1e12 gives -2147483647. Converting an
        // out-of-range double to int would be undefined behaviour.
        handoff.cascade = std::isfinite(number) ? static_cast<int>(std::clamp(number, -highest, highest)) : 0;
    }
    return handoff;
}
