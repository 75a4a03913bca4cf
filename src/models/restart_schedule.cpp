/*
 * Reads, writes, words and predicts a weekly restart time. Decoding is strict only about the time;
 * unknown day names are dropped, and the constructor fills a missing offset from the local zone.
 * The time stays as text and is split into hour and minute on demand, being held to valid values
 * only when a next run is computed. No days and all seven both mean every day, and the label, the
 * JSON and the prediction ask daily() for that.
 */
#include "models/restart_schedule.h"

#include "records/wire_rules.h"
#include "util/clock.h"
#include "util/iso_time.h"
#include "util/saturating.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>

namespace {

// Indexed by day - 1, so Monday, day 1, comes first; the label table below must keep the same
// order.
constexpr const char* wireDays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
constexpr const char* labelDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// The offset at this moment, daylight saving included: two hours east of UTC gives 7200 / 60 =
// 120.
int localOffsetMinutes() { return Clock::current().now().toLocalTime().offsetFromUtc() / 60; }

std::optional<QDateTime> localTime(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    auto parsed = parseIsoTime(value.toString());
    if (parsed) parsed = parsed->toLocalTime();
    return parsed;
}

// A number before or after the first ":"; 0 when it cannot be read.
int part(const QString& time, bool second) {
    const qsizetype colon = time.indexOf(QLatin1Char(':'));
    // Without a colon the whole text is the hour, so "7" reads as hour 7, minute 0.
    if (second && colon < 0) return 0;
    const QString text = second ? time.mid(colon + 1) : (colon < 0 ? time : time.left(colon));
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

}  // namespace

RestartSchedule::RestartSchedule(QString time, std::set<int> days, std::optional<int> timezoneOffsetMinutes,
                                 std::optional<QDateTime> nextAt, std::optional<QDateTime> lastAt)
    : time_(std::move(time)),
      days_(std::move(days)),
      timezoneOffsetMinutes_(timezoneOffsetMinutes ? *timezoneOffsetMinutes : localOffsetMinutes()),
      nextAt_(std::move(nextAt)),
      lastAt_(std::move(lastAt)) {}

RestartSchedule RestartSchedule::fromJson(const QJsonObject& json) {
    const QJsonValue timeValue = json.value(QLatin1String("time"));
    QString time = QStringLiteral("03:00");
    // Only an absent key takes the default; null is a value that is not a text.
    if (timeValue.isString()) time = timeValue.toString();
    else if (!timeValue.isUndefined())
        throw DecodingFault(QStringLiteral("restart schedule \"time\" is not a text"));

    std::set<int> days;
    // A missing "days", or one that is not an array, gives an empty array here and so a restart
    // every day.
    for (const QJsonValue& entry : json.value(QLatin1String("days")).toArray()) {
        // Entries are compared as text, so a number never names a day.
        const QString name = entry.isString() ? entry.toString().toLower() : QString();
        for (int day = 1; day <= 7; ++day)
            if (name == QLatin1String(wireDays[day - 1])) days.insert(day);
    }

    std::optional<int> offset;
    const QJsonValue offsetValue = json.value(QLatin1String("timezone_offset_minutes"));
    // Casting a double beyond the int range directly would be undefined, hence the saturating
    // steps.
    if (offsetValue.isDouble()) offset = saturating::toInt(saturating::truncate(offsetValue.toDouble()));

    return RestartSchedule(std::move(time), std::move(days), offset, localTime(json.value(QLatin1String("next_at"))),
                           localTime(json.value(QLatin1String("last_at"))));
}

// Leaves out the next and last run, and writes every day as an empty list even when all seven are
// set.
QJsonObject RestartSchedule::toJson() const {
    QJsonArray days;
    if (!daily())
        for (const int day : days_)
            if (day >= 1 && day <= 7) days.append(QLatin1String(wireDays[day - 1]));
    return QJsonObject{{QLatin1String("time"), time_},
                       {QLatin1String("days"), days},
                       {QLatin1String("timezone_offset_minutes"), timezoneOffsetMinutes_}};
}

bool RestartSchedule::daily() const {
    if (days_.empty()) return true;
    for (int day = 1; day <= 7; ++day)
        if (days_.count(day) == 0) return false;
    return true;
}

int RestartSchedule::hour() const { return part(time_, false); }
int RestartSchedule::minute() const { return part(time_, true); }

QString RestartSchedule::daysLabel() const {
    if (daily()) return QStringLiteral("Every day");
    if (days_ == std::set<int>{1, 2, 3, 4, 5}) return QStringLiteral("Weekdays");
    if (days_ == std::set<int>{6, 7}) return QStringLiteral("Weekends");
    QStringList names;
    // The set is sorted, so names run from Monday on: {5, 1} gives "Mon, Fri".
    for (const int day : days_)
        if (day >= 1 && day <= 7) names.append(QLatin1String(labelDays[day - 1]));
    return names.join(QLatin1String(", "));
}

QDateTime RestartSchedule::nextAfter(const QDateTime& moment) const {
    // A stored time such as "25:70" must still give a real moment, so it is held to the clock face.
    const QTime at(std::clamp(hour(), 0, 23), std::clamp(minute(), 0, 59));
    const QDateTime local = moment.toLocalTime();
    const QDate today = local.date();
    const bool everyDay = daily();
    // Eight days are tried, not seven: with only Monday chosen at 03:00 and a moment on Monday at
    // 10:00, today's run is past and the next is at i = 7.
    for (int i = 0; i <= 7; ++i) {
        const QDate day = today.addDays(i);
        // On a spring-forward day a time in the skipped hour runs just after the change.
        const QDateTime candidate = localDateTime(day, at);
        if (candidate <= local) continue;
        if (everyDay || days_.count(day.dayOfWeek()) > 0) return candidate;
    }
    // Reached, for example, when the set holds no real week day, as in {9}; the result is then
    // tomorrow at that time.
    return localDateTime(today.addDays(1), at);
}
