/*
 * Decides whether a region can sell a plan and words the out-of-stock message.
 */
#include "models/region.h"

#include "models/plan.h"

bool Region::sells(const Plan& plan) const { return available && !soldOut && !plansSoldOut.contains(plan.id); }

QString Region::outOfStockText(const Plan& plan) const {
    if (!soldOut) return QStringLiteral("Out of stock for the %1 plan right now").arg(plan.name);
    QString message = soldOutMessage.value_or(QString()).trimmed();
    // Only one full stop is dropped; a message of just "." then takes the default text.
    if (message.endsWith(QLatin1Char('.'))) message.chop(1);
    return message.isEmpty() ? QStringLiteral("Out of stock right now") : message;
}
