#pragma once

#include "records/api_record.h"

// The sharing facts of a phone that another account shares with this one.
class ApiSharedFrom : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString shareId() const;
    QString ownerEmail() const;
    std::optional<QDateTime> expiresAt() const;
    bool fromTransfer() const;
};
