#pragma once

#include "records/api_record.h"

// The answer of deleting the account.
class ApiAccountDeletion : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    int devicesDeleting() const;   // phones the service deletes with the account
};
