#pragma once

#include "records/api_record.h"

// A sign-in request as the approving, signed-in client sees it.
class ApiDeviceLoginRequest : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString userCode() const;
    QString status() const;   // "pending" by default
    bool isPending() const;
    std::optional<QDateTime> requestedAt() const;
    QString ip() const;
    QString location() const;
    QString clientName() const;
    QString clientVersion() const;
    QString clientPlatform() const;
    QString platformLabel() const;   // "Windows", "macOS", …; an unknown platform as sent

private:
    QJsonObject clientObject() const;   // empty when absent; a fault for another kind
};
