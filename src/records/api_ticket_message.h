#pragma once

#include "records/api_record.h"
#include "records/api_ticket_attachment.h"

// One message of a ticket's conversation.
class ApiTicketMessage : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString id() const;
    QString author() const;   // "user" by default; "admin", "agent", "staff" or "system"
    QString body() const;
    std::optional<QDateTime> createdAt() const;
    // The message's first attachment, whichever of the service's shapes carries it. Never
    // fails itself; the attachment's own accessors may.
    std::optional<ApiTicketAttachment> attachment() const;
};
