/*
 * Reads the refunded amount in cents, 0 when not sent.
 */
#include "records/api_refund_result.h"

using namespace Qt::Literals::StringLiterals;

qint64 ApiRefundResult::refundedCents() const { return integer("refunded_cents"_L1); }
