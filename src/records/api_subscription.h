#pragma once

#include "records/api_record.h"

// A phone's subscription. An answer to a change may leave keys out: readers apply
// "price_cents" and "auto_renew" only when json() carries them.
class ApiSubscription : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString term() const;   // billing-term id
    qint64 priceCents() const;   // one term
    bool autoRenew() const;
    std::optional<QDateTime> renewsOn() const;
    std::optional<QDateTime> retainedUntil() const;
    std::optional<int> purchasedDays() const;
    std::optional<QJsonObject> coupon() const;   // the coupon that applies, raw
    QString couponCode() const;                  // "" also without a coupon
};
