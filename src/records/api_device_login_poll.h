#pragma once

#include "records/api_record.h"
#include "records/auth_session.h"

// Where a sign-in by approval from another device stands.
enum class DeviceLoginStatus : quint8 { pending, approved, denied };

// One poll of a sign-in by approval. Never fails.
class ApiDeviceLoginPoll : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    DeviceLoginStatus status() const;   // pending unless "status" is exactly "approved" or "denied"
    std::optional<AuthSession> session() const;   // none unless both tokens are texts
};
