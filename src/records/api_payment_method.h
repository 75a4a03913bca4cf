#pragma once

#include "records/api_record.h"

// One saved card.
class ApiPaymentMethod : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString id() const;
    QString brand() const;
    QString last4() const;
    bool isDefault() const;
    QString label() const;   // "VISA ·· 4242"; "·· 4242" without a brand
};
