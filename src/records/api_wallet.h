#pragma once

#include "records/api_record.h"

// The prepaid wallet. Readers apply the two switches only when json() carries their keys.
class ApiWallet : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    qint64 balanceCents() const;
    bool cardPaymentsEnabled() const;   // true by default
    bool playEnabled() const;           // true by default
};
