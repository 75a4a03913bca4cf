#include "models/refund_quote.h"

#include "util/saturating.h"

// Amounts come from the service's JSON, already held to the qint64 range; their sum is too.
qint64 RefundQuote::unusedRefundCents() const {
    qint64 sum = 0;
    for (const auto& item : unused) sum = saturating::add(sum, item.refundCents);
    return sum;
}

qint64 RefundQuote::totalRefundCents() const {
    return saturating::add(unusedRefundCents(), current ? current->refundCents : 0);
}
