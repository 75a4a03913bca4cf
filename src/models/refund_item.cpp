/*
 * Works out how much of a paid period is used and words day counts for display.
 */
#include "models/refund_item.h"

#include "util/saturating.h"

#include <algorithm>
#include <cmath>

double RefundItem::usedDays() const {
    const double used = purchasedDays - remainingDays;
    // Clamping would let a NaN through, since comparisons with it are false.
    if (std::isnan(used)) return 0;
    // A negative purchase counts as 0, because clamp needs ordered bounds.
    return std::clamp(used, 0.0, double(std::max(purchasedDays, 0)));
}

QString RefundItem::daysLabel(double days, bool up) {
    if (days >= 1) {
        const qint64 count = up ? saturating::ceil(days) : saturating::floor(days);
        return count == 1 ? QStringLiteral("1 day") : QString::number(count) + QLatin1String(" days");
    }
    return up && days > 0 ? QStringLiteral("1 day") : QStringLiteral("less than a day");
}
