#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class QWidget;
struct TransferCarry;

// One choice of how long a share lasts: a custom end, a number of hours or of days, or none of
// them for no end.
struct ShareDuration {
    std::optional<QDateTime> end{};   // local time; only for a custom end
    QString label{};
    std::optional<int> days{};
    std::optional<int> hours{};

    // The nine choices, from "1 hour" to "No end date".
    static const QList<ShareDuration>& all();
    // The choices counted in days (and "No end date"), in the same order.
    static QList<ShareDuration> dayOptions();
    static ShareDuration until(const QDateTime& time);
    static ShareDuration week();   // "1 week", where a form starts

    // The end counted from `from`: the custom end itself, from + hours, from + days × 24 h; none
    // for no end. A month is 30 days whatever the calendar.
    std::optional<QDateTime> endFrom(const QDateTime& from) const;
    // What a request made at `now` carries: (end, none) for hours and a custom end, (none,
    // days) for days, neither for no end.
    std::pair<std::optional<QDateTime>, std::optional<int>> requestAt(const QDateTime& now) const;
    bool endless() const { return !end && !days && !hours; }

    friend bool operator==(const ShareDuration&, const ShareDuration&) = default;
};

// An end as a line: "today, 9:30 AM", "tomorrow, 2:05 PM", "Mar 9, 11:00 AM" on the day after,
// else the long date alone ("Mar 10, 2026"), also for a past end. Days are calendar days of
// the local zone, so a night with a clock change does not shift them.
QString shareEnd(const QDateTime& time);
// "No end date" without an end, else "Until " and the end.
QString shareUntil(const std::optional<QDateTime>& end);
// A span of kept access in days: the matching choice's label ("1 week"), else "14 days".
QString spanLabel(int days);
// What follows "keeps access" for a transfer's carry: " until …", " for …", or "".
QString forSpan(const std::optional<TransferCarry>& carry);

// The "How long?" sheet: the choices (without the hour ones when `hours` is false), then "Pick
// a date and time". Gives the choice, or none when dismissed.
QCoro::Task<std::optional<ShareDuration>> pickShareDuration(QWidget* context, bool hours = true,
                                                            QString note = QStringLiteral("Counted from now."));
// A custom end from the date and time pickers, at least an hour after they opened (raised with a
// toast); none when either is dismissed.
QCoro::Task<std::optional<QDateTime>> pickShareEnd(QWidget* context);
