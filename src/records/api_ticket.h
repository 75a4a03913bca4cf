#pragma once

#include "records/api_record.h"

// A support ticket.
class ApiTicket : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString id() const;
    QString number() const;    // "#42", or "" when none is sent
    QString subject() const;   // readers show "Support request" when empty
    QString status() const;    // "open" by default
    QString category() const;
    QString severity() const;
    std::optional<QString> deviceId() const;    // the phone it is about
    std::optional<QString> invoiceId() const;   // the invoice it is about
    bool unread() const;
    std::optional<QDateTime> createdAt() const;
    std::optional<QDateTime> updatedAt() const;
    std::optional<int> csatScore() const;   // a number or a decimal text; never a fault
};
