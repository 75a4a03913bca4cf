#pragma once

#include "records/api_record.h"

// How a saved-proxy change went on one phone that uses the proxy.
class ApiProxyDeviceApply : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    // The objects of the answer's "devices", skipping other elements; a "devices" that is
    // not a list is a fault.
    static QList<ApiProxyDeviceApply> listOf(const QJsonObject& answer);

    std::optional<QString> deviceId() const;
    std::optional<bool> applied() const;
    std::optional<QString> applyError() const;
};
