#pragma once

#include "records/api_record.h"

// The answer of checking a coupon code for a plan and term.
class ApiCouponPreview : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString code() const;   // as the service recognised it
    QString description() const;
    qint64 totalCents() const;   // the price after the discount
    qint64 discountCents() const;
    bool isLifetime() const;     // "duration" is exactly "lifetime"
};
