#include "models/refund_quote.h"

qint64 RefundQuote::unusedRefundCents() const {
    qint64 sum = 0;
    for (const auto& item : unused) sum += item.refundCents;
    return sum;
}

qint64 RefundQuote::totalRefundCents() const {
    return unusedRefundCents() + (current ? current->refundCents : 0);
}
