#pragma once

#include "records/api_device.h"
#include "records/api_record.h"
#include "records/api_subscription.h"

// The answer of the phone detail request: the phone and its subscription.
class ApiDeviceDetail : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    // Throws DecodingFault unless "device" is an object. The answer's own pending transfer is
    // folded into the phone when the phone does not carry one.
    ApiDevice device() const;
    std::optional<ApiSubscription> subscription() const;
};
