#pragma once

#include "records/api_record.h"

// A file attached to a ticket message.
class ApiTicketAttachment : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString id() const;
    QString url() const;   // "url", else "href"
    std::optional<QString> filename() const;   // none when absent or only blanks
    QString contentType() const;   // "image/png" by default
    qint64 sizeBytes() const;
};
