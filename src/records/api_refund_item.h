#pragma once

#include "records/api_record.h"

// One paid term in a refund quote, with the legs it was made of.
class ApiRefundItem : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString invoiceId() const;
    QString term() const;
    std::optional<QDateTime> startsOn() const;
    qint64 paidCents() const;
    qint64 refundCents() const;
    int purchasedDays() const;     // "purchased_days", else "days"
    double remainingDays() const;  // may be fractional; purchasedDays() when not sent
    QList<ApiRefundItem> legs() const;
};
