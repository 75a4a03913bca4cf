#pragma once

#include "records/api_record.h"

// One legal document of the legal listing. Readers skip documents without a key and use
// their own link when the URL is empty.
class ApiLegalDocument : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString key() const;     // "terms", "refunds", "privacy", …
    QString title() const;   // "title", else "key"
    QString url() const;
};
