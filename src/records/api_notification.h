#pragma once

#include "records/api_record.h"

// One notification of the account.
class ApiNotification : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString id() const;
    QString kind() const;          // dotted, such as "device.ready"
    QJsonObject payload() const;   // the kind's details, raw; empty when absent
    std::optional<QDateTime> createdAt() const;
    std::optional<QDateTime> readAt() const;
    bool unread() const;           // no readable "read_at", so an unparsable time counts as unread
};
