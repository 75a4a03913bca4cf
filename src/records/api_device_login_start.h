#pragma once

#include "records/api_record.h"

#include <chrono>

// The start of sign-in by approval from another device: this client shows the code and polls.
class ApiDeviceLoginStart : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString requestId() const;
    QString deviceSecret() const;   // sent back with every poll
    QString userCode() const;       // compared by the user on the approving device
    QString verificationUrl() const;
    std::optional<QDateTime> expiresAt() const;
    std::chrono::seconds pollInterval() const;   // whole seconds, at least 1; 2 when not a number
};
