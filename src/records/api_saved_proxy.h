#pragma once

#include "records/api_record.h"

// A proxy saved in the account, which phones can use.
class ApiSavedProxy : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString id() const;
    QString name() const;
    QString scheme() const;
    QString host() const;
    int port() const;
    QString username() const;
    bool hasPassword() const;
    QString source() const;          // "custom" by default
    QStringList deviceIds() const;   // the phones that use it, in their text form
    std::optional<QDateTime> createdAt() const;
};
