#pragma once

#include "records/api_record.h"

// An invitation as seen through its link, before signing in.
class ApiShareInvite : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString status() const;   // "pending" by default
    QString email() const;
    QString deviceName() const;
    QString ownerEmail() const;
    std::optional<QDateTime> expiresAt() const;
};
