#pragma once

#include "records/api_record.h"

// The newest desktop release for Windows. Each accessor reads the first of its keys that is
// neither absent nor null.
class ApiAppRelease : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString latest() const;    // "latest_version", "latest", "max_version"
    QString minimum() const;   // "min_version", "minimum_version", "minimum"
    std::optional<QString> url() const;   // "url", "store_url"
    std::optional<qint64> size() const;
    std::optional<QString> sha256() const;
    std::optional<QString> message() const;
};
