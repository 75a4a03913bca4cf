#pragma once

#include "records/api_record.h"

// An offer to move a phone's ownership to another account.
class ApiTransfer : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString id() const;
    QString deviceId() const;
    QString deviceName() const;   // readers show "Cloud Phone" when empty
    QString fromEmail() const;
    QString toEmail() const;
    std::optional<qint64> toAccountNumber() const;
    QString status() const;       // "pending" by default
    QString plan() const;
    QString region() const;
    QString androidVersion() const;
    QString message() const;      // the sender's message
    QString note() const;
    std::optional<QJsonObject> carry() const;   // what moves with the phone, raw
    std::optional<QDateTime> createdAt() const;
    std::optional<QDateTime> expiresAt() const;
};
