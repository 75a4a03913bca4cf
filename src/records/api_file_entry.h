#pragma once

#include "records/api_record.h"

// One file or folder on the phone.
class ApiFileEntry : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString path() const;
    QString name() const;
    bool isDir() const;
    qint64 size() const;
    std::optional<QDateTime> modTime() const;
};
