/*
 * Reads what a refund would pay back and what it would do to the subscription. Refunding and
 * ending both default to allowed, so an answer that leaves those keys out blocks neither; amounts
 * that are not sent read as 0.
 */
#include "records/api_refund_quote.h"

#include "util/saturating.h"

using namespace Qt::Literals::StringLiterals;

bool ApiRefundQuote::refundable() const { return flag("refundable"_L1, true); }
std::optional<QString> ApiRefundQuote::reason() const { return optionalText("reason"_L1); }

std::optional<ApiRefundItem> ApiRefundQuote::current() const {
    // Uses the lenient object rule, so a "current" of another kind reads as no running term.
    if (auto o = objectIfPresent("current"_L1)) return ApiRefundItem(std::move(*o));
    return std::nullopt;
}

QList<ApiRefundItem> ApiRefundQuote::unused() const { return records<ApiRefundItem>("unused"_L1); }

int ApiRefundQuote::unusedDaysNotRefundable() const {
    return saturating::toInt(integer("unused_days_not_refundable"_L1));
}

bool ApiRefundQuote::endAllowed() const { return flag("end_allowed"_L1, true); }
std::optional<QString> ApiRefundQuote::endReason() const { return optionalText("end_reason"_L1); }
std::optional<QDateTime> ApiRefundQuote::retainedUntilIfEnded() const { return time("retained_until_if_ended"_L1); }
std::optional<QDateTime> ApiRefundQuote::endsOnIfUnusedRefunded() const { return time("ends_on_if_unused_refunded"_L1); }
// Kept optional because no value means the answer does not say, which differs from auto-renew
// being off.
std::optional<bool> ApiRefundQuote::autoRenewAfterRefund() const { return optionalFlag("auto_renew_after_refund"_L1); }
qint64 ApiRefundQuote::walletBalanceCents() const { return integer("wallet_balance_cents"_L1); }
