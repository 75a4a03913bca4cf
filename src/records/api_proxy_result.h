#pragma once

#include "records/api_proxy.h"
#include "records/api_record.h"

// The answer of setting, switching or clearing a phone's proxy.
class ApiProxyResult : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    std::optional<ApiProxy> proxy() const;
    bool applied() const;
    bool reportsApplied() const;   // the answer states it at all
    std::optional<QString> applyError() const;
};
