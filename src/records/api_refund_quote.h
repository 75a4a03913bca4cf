#pragma once

#include "records/api_record.h"
#include "records/api_refund_item.h"

// What a refund of a phone's subscription would give.
class ApiRefundQuote : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    bool refundable() const;   // true by default
    std::optional<QString> reason() const;
    std::optional<ApiRefundItem> current() const;   // the term running now
    QList<ApiRefundItem> unused() const;            // terms not yet started
    int unusedDaysNotRefundable() const;
    bool endAllowed() const;   // true by default
    std::optional<QString> endReason() const;
    std::optional<QDateTime> retainedUntilIfEnded() const;
    std::optional<QDateTime> endsOnIfUnusedRefunded() const;
    std::optional<bool> autoRenewAfterRefund() const;
    qint64 walletBalanceCents() const;
};
