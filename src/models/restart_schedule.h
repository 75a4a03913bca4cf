#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <set>

// A phone's automatic restart: a local time of day on chosen week days (Monday = 1 … Sunday
// = 7; none chosen means every day). The service runs it; the client shows and predicts it.
class RestartSchedule {
public:
    // The offset defaults to the local time zone's current one.
    explicit RestartSchedule(QString time, std::set<int> days = {},
                             std::optional<int> timezoneOffsetMinutes = std::nullopt,
                             std::optional<QDateTime> nextAt = std::nullopt,
                             std::optional<QDateTime> lastAt = std::nullopt);

    // Throws DecodingFault when "time" is there but not a text; other keys are lenient.
    static RestartSchedule fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    const QString& time() const { return time_; }
    const std::set<int>& days() const { return days_; }
    int timezoneOffsetMinutes() const { return timezoneOffsetMinutes_; }
    const std::optional<QDateTime>& nextAt() const { return nextAt_; }   // local time
    const std::optional<QDateTime>& lastAt() const { return lastAt_; }   // local time

    bool daily() const;
    int hour() const;
    int minute() const;
    QString daysLabel() const;

    // The next local run strictly after the moment. Days are added on the calendar, so a
    // daylight-saving change keeps the wall-clock time.
    QDateTime nextAfter(const QDateTime& moment) const;

    friend bool operator==(const RestartSchedule&, const RestartSchedule&) = default;

private:
    QString time_;
    std::set<int> days_;
    int timezoneOffsetMinutes_;
    std::optional<QDateTime> nextAt_;
    std::optional<QDateTime> lastAt_;
};
