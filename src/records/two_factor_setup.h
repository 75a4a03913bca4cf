#pragma once

#include "records/api_record.h"

// The start of authenticator set-up, or a remembered set-up that was not finished.
class TwoFactorSetup : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString otpauthUrl() const;   // the provisioning URI the set-up sheet shows as a QR code
    QString secret() const;       // the same key, for typing in by hand
};
