/*
 * Reads the amounts and days of one paid term; legs() yields records of this same class.
 */
#include "records/api_refund_item.h"

#include "util/saturating.h"

using namespace Qt::Literals::StringLiterals;

QString ApiRefundItem::invoiceId() const { return text("invoice_id"_L1); }
QString ApiRefundItem::term() const { return text("term"_L1); }
std::optional<QDateTime> ApiRefundItem::startsOn() const { return time("starts_on"_L1); }
qint64 ApiRefundItem::paidCents() const { return integer("paid_cents"_L1); }
qint64 ApiRefundItem::refundCents() const { return integer("refund_cents"_L1); }

int ApiRefundItem::purchasedDays() const {
    // The key is chosen before the conversion, so a bad value under the chosen key does not fall
    // through to the other.
    return saturating::toInt(integer(firstPresent({"purchased_days"_L1, "days"_L1})));
}

// With "days" 30 and no "remaining_days" this gives 30.0. The argument of value_or is evaluated
// even when it is not needed.
double ApiRefundItem::remainingDays() const { return optionalReal("remaining_days"_L1).value_or(purchasedDays()); }
QList<ApiRefundItem> ApiRefundItem::legs() const { return records<ApiRefundItem>("legs"_L1); }
