#pragma once

#include "records/api_record.h"

// The last preview picture of a phone's screen.
class ApiThumbnail : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString etag() const;
    int width() const;
    int height() const;
    std::optional<QDateTime> capturedAt() const;
};
