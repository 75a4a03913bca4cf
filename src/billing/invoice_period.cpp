/*
 * Turns a chosen period into local time bounds and tests invoice times against them. Every range
 * is half-open, from a local midnight up to a later one, so inPeriod needs a single comparison for
 * all periods. A custom range can be cut to three months beforehand; periodBounds itself sets no
 * limit on its length.
 */
#include "billing/invoice_period.h"

#include "util/fmt.h"

QString invoicePeriodLabel(InvoicePeriod period) {
    switch (period) {
    case InvoicePeriod::quarter: return QStringLiteral("Last 3 months");
    case InvoicePeriod::month: return QStringLiteral("This month");
    case InvoicePeriod::custom: return QStringLiteral("Custom");
    }
    return {};
}

std::optional<PeriodBounds> periodBounds(InvoicePeriod period, const std::optional<DateRange>& custom,
                                         const QDateTime& now) {
    const QDate today = now.toLocalTime().date();
    // "Until now": nothing issued after now exists, and the day's end keeps the test one shape.
    const QDateTime untilToday = today.addDays(1).startOfDay();
    switch (period) {
    case InvoicePeriod::quarter: {
        // Going back from the first avoids addMonths clamping a late day. On 15 May the range runs
        // from 1 March until 16 May, 00:00.
        const QDate first(today.year(), today.month(), 1);
        return PeriodBounds{first.addMonths(-2).startOfDay(), untilToday};
    }
    case InvoicePeriod::month: return PeriodBounds{QDate(today.year(), today.month(), 1).startOfDay(), untilToday};
    case InvoicePeriod::custom:
        if (!custom) return std::nullopt;
        // The last day is included, so the bound is the midnight after it.
        return PeriodBounds{custom->start.startOfDay(), custom->end.addDays(1).startOfDay()};
    }
    return std::nullopt;
}

bool inPeriod(const std::optional<PeriodBounds>& bounds, const std::optional<QDateTime>& at) {
    if (!bounds) return true;
    if (!at) return false;
    const QDateTime local = at->toLocalTime();
    return local >= bounds->start && local < bounds->until;
}

QDate threeMonthsBefore(const QDate& day) {
    int year = day.year();
    int month = day.month() - 3;
    // February gives -1, which wraps to November of the year before.
    if (month < 1) {
        month += 12;
        --year;
    }
    // QDate::addMonths would stop at the month's last day; a calendar runs on past it.
    return QDate(year, month, 1).addDays(day.day() - 1);
}

std::pair<DateRange, bool> lastThreeMonthsOf(const DateRange& range) {
    const QDate earliest = threeMonthsBefore(range.end);
    // A start exactly on the earliest day is kept and not reported as moved.
    if (range.start < earliest) return {DateRange{earliest, range.end}, true};
    return {range, false};
}

QString customRangeLabel(const DateRange& range) {
    return Fmt::date(range.start.startOfDay()) + QStringLiteral(" – ") + Fmt::dateLong(range.end.startOfDay());
}
