#pragma once

#include "records/api_record.h"

// One registered passkey of the account.
class ApiPasskey : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString id() const;
    QString label() const;   // "label", else "name"
    std::optional<QDateTime> createdAt() const;
    std::optional<QDateTime> lastUsedAt() const;
};
