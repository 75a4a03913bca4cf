#pragma once

#include "models/notification_category.h"

#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>

// The account's notification settings document. Per-category switches are indexed by
// NotificationCategory; e-mail for device status is off by default, everything else on.
struct NotificationSettings {
    using Switches = std::array<bool, NotificationCategory::all.size()>;

    bool push = true;
    bool email = true;
    Switches pushOn = {true, true, true, true, true, true};
    Switches emailOn = {false, true, true, true, true, true};
    bool quietHours = false;
    QString quietStart = QStringLiteral("22:00");
    QString quietEnd = QStringLiteral("07:00");
    bool quietAllowCritical = true;
    std::optional<int> timezoneOffsetMinutes;   // as read; never written back

    bool pushFor(NotificationCategory category) const { return pushOn[category]; }
    bool emailFor(NotificationCategory category) const { return emailOn[category]; }

    // Lenient: a value of the wrong kind leaves the default in place.
    static NotificationSettings fromJson(const QJsonObject& json);
    // "quiet_hours" carries the local time zone's current offset, not the stored one.
    QJsonObject toJson() const;
};
