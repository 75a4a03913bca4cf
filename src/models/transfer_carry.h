#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

// The settings that move with a phone whose ownership is handed over. At most one of the two
// ends of kept access is set; neither means access without an end date.
struct TransferCarry {
    bool proxy = false;             // the proxy moves with the phone
    bool shares = false;            // existing shares stay
    bool shareBack = false;         // the sender keeps access through a share
    bool restartSchedule = false;   // the restart schedule moves with it
    bool settings = false;          // the phone's other settings move with it
    std::optional<int> shareBackDays{};          // length of the kept access
    std::optional<QDateTime> shareBackUntil{};   // end of the kept access, local time

    // None unless the value is an object. A switch is on only for the JSON true; the days are
    // a number truncated; the end is a text that reads as a time within years 1 to 9999 in UTC.
    static std::optional<TransferCarry> fromJson(const QJsonValue& value);
    // The five switches; then, only with share-back, the end as UTC ISO-8601, else the days.
    QJsonObject toJson() const;

    // What copyWith changes: unset members keep their value. A day count clears the end date
    // and an end date the day count; both together, or noEndDate, clear both.
    struct Changes {
        std::optional<bool> proxy{};
        std::optional<bool> shares{};
        std::optional<bool> shareBack{};
        std::optional<bool> restartSchedule{};
        std::optional<bool> settings{};
        std::optional<int> shareBackDays{};
        std::optional<QDateTime> shareBackUntil{};
        bool noEndDate = false;
    };
    TransferCarry copyWith(const Changes& changes) const;

    friend bool operator==(const TransferCarry&, const TransferCarry&) = default;
};
