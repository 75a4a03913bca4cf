#pragma once

#include "records/api_record.h"

// A share of a phone with another account, seen by its owner or by its recipient.
class ApiShare : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString id() const;
    QString deviceId() const;
    QString deviceName() const;   // readers show "Cloud Phone" when empty
    QString ownerEmail() const;
    QString email() const;        // the recipient's address
    std::optional<qint64> accountNumber() const;   // the recipient's account number
    QString status() const;       // "pending" by default
    std::optional<QString> inviteUrl() const;
    std::optional<QDateTime> createdAt() const;
    std::optional<QDateTime> acceptedAt() const;
    std::optional<QDateTime> expiresAt() const;
    bool fromTransfer() const;
};
