/*
 * Reads and writes the notification settings as JSON. Reading starts from the struct's defaults
 * and overwrites a field only when the document holds a value of the right kind, so it needs no
 * error path. Writing emits the full document, including categories that the document read earlier
 * did not mention.
 */
#include "models/notification_settings.h"

#include "util/clock.h"
#include "util/saturating.h"

#include <QDateTime>
#include <QJsonValue>

namespace {

// An absent key, a null or a value of another kind leaves the target as it was, which during
// fromJson means its default.
void readFlag(const QJsonObject& o, QLatin1StringView key, bool& into) {
    const QJsonValue value = o.value(key);
    if (value.isBool()) into = value.toBool();
}

void readText(const QJsonObject& o, QLatin1StringView key, QString& into) {
    const QJsonValue value = o.value(key);
    if (value.isString()) into = value.toString();
}

}  // namespace

NotificationSettings NotificationSettings::fromJson(const QJsonObject& json) {
    NotificationSettings s;
    readFlag(json, QLatin1String("push"), s.push);
    readFlag(json, QLatin1String("email"), s.email);
    const QJsonValue categories = json.value(QLatin1String("categories"));
    if (categories.isObject()) {
        const QJsonObject map = categories.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const auto category = NotificationCategory::parse(it.key());
            // A key that names no known category is dropped here, so toJson will not write it
            // back.
            if (!category || !it.value().isObject()) continue;
            const QJsonObject entry = it.value().toObject();
            // The category converts to its enum value, which is the index into the switches; each
            // channel is read on its own, so an entry with only "email" keeps the default for
            // "push".
            readFlag(entry, QLatin1String("push"), s.pushOn[*category]);
            readFlag(entry, QLatin1String("email"), s.emailOn[*category]);
        }
    }
    const QJsonValue quiet = json.value(QLatin1String("quiet_hours"));
    if (quiet.isObject()) {
        const QJsonObject q = quiet.toObject();
        readFlag(q, QLatin1String("enabled"), s.quietHours);
        readText(q, QLatin1String("start"), s.quietStart);
        readText(q, QLatin1String("end"), s.quietEnd);
        readFlag(q, QLatin1String("allow_critical"), s.quietAllowCritical);
        const QJsonValue offset = q.value(QLatin1String("timezone_offset_minutes"));
        if (offset.isDouble()) s.timezoneOffsetMinutes = saturating::toInt(saturating::truncate(offset.toDouble()));
    }
    return s;
}

QJsonObject NotificationSettings::toJson() const {
    QJsonObject categories;
    for (const auto value : NotificationCategory::all) {
        const NotificationCategory category(value);
        categories.insert(category.name(), QJsonObject{{QLatin1String("push"), pushOn[category]},
                                                       {QLatin1String("email"), emailOn[category]}});
    }
    // offsetFromUtc counts seconds: UTC+5:30 gives 19800 / 60 = 330, and zones west of UTC give
    // negative minutes. It is worked out at each call, so the result follows daylight saving
    // changes.
    const int offsetMinutes = Clock::current().now().toLocalTime().offsetFromUtc() / 60;
    return QJsonObject{
        {QLatin1String("push"), push},
        {QLatin1String("email"), email},
        {QLatin1String("categories"), categories},
        {QLatin1String("quiet_hours"), QJsonObject{{QLatin1String("enabled"), quietHours},
                                                   {QLatin1String("start"), quietStart},
                                                   {QLatin1String("end"), quietEnd},
                                                   {QLatin1String("allow_critical"), quietAllowCritical},
                                                   {QLatin1String("timezone_offset_minutes"), offsetMinutes}}},
    };
}
