#pragma once

#include "records/api_record.h"

// The account's notification settings document. It is read whole, through json(), by
// NotificationSettings::fromJson.
class ApiNotificationSettings : public ApiRecord {
public:
    using ApiRecord::ApiRecord;
};
