/*
 * Words the time left in the paid period for display.
 */
#include "models/upgrade_quote.h"

#include "util/saturating.h"

QString UpgradeQuote::remainingDaysLabel() const {
    // Negated so that NaN lands here too; 1.2 goes on and reads "2 days".
    if (!(remainingDays >= 1)) return QStringLiteral("less than a day");
    const qint64 count = saturating::ceil(remainingDays);
    return count == 1 ? QStringLiteral("1 day") : QString::number(count) + QLatin1String(" days");
}
