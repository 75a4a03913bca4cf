#pragma once

#include "records/api_record.h"

// The answer of a refund.
class ApiRefundResult : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    qint64 refundedCents() const;
};
