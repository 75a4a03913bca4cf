#pragma once

#include "records/api_record.h"

// The answer of a screenshot taken on the phone: the file lands on the phone, named by a
// URL whose query carries its path.
class ApiScreenshot : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString url() const;
    QString path() const;       // the decoded "path" parameter, else the raw text after "path="
    QString filename() const;   // the part of path() after its last "/"
};
