#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

// The span of days a custom invoice period covers, both ends included.
struct DateRange {
    QDate start;
    QDate end;
    bool operator==(const DateRange&) const = default;
};

// Which invoices the list shows by date, in the order of its chips.
enum class InvoicePeriod { quarter, month, custom };

inline constexpr std::array<InvoicePeriod, 3> invoicePeriods = {InvoicePeriod::quarter, InvoicePeriod::month,
                                                                InvoicePeriod::custom};

QString invoicePeriodLabel(InvoicePeriod period);

// A period's bounds in local time: from `start` up to (not including) `until`.
struct PeriodBounds {
    QDateTime start;
    QDateTime until;
};

// The bounds of `period` at `now` (local): from the first of the month two months back, or of
// this month, until the local midnight after today; the custom range until the local midnight
// after its last day. None for a custom period without a range.
std::optional<PeriodBounds> periodBounds(InvoicePeriod period, const std::optional<DateRange>& custom,
                                         const QDateTime& now);

// Whether an invoice at `at` falls inside `bounds`: always without bounds, never without a time.
bool inPeriod(const std::optional<PeriodBounds>& bounds, const std::optional<QDateTime>& at);

// The same day of the month three months before `day`, running on into the next month as a
// calendar does: three months before 31 May is 3 March (2 March in a leap year).
QDate threeMonthsBefore(const QDate& day);

// A picked range cut to its last three months: the start moves to threeMonthsBefore(end) when
// it lies before it. The flag tells whether it moved.
std::pair<DateRange, bool> lastThreeMonthsOf(const DateRange& range);

// The custom chip's text: "Mar 3 – May 31, 2025".
QString customRangeLabel(const DateRange& range);
