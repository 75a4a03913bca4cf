#pragma once

#include "models/billing_term.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One paid period in a refund quote.
struct RefundItem {
    BillingTerm term;
    qint64 paidCents = 0;
    int purchasedDays = 0;
    double remainingDays = 0;   // may be fractional
    qint64 refundCents = 0;
    std::optional<QDateTime> startsOn;   // local time

    // purchasedDays − remainingDays, held to 0..purchasedDays.
    double usedDays() const;

    // "1 day", "N days" (rounded down, or up with `up`), "less than a day" below one day
    // (but "1 day" rounding up from a fraction above 0).
    static QString daysLabel(double days, bool up = false);
};
