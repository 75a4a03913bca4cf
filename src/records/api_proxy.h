#pragma once

#include "records/api_record.h"

// The network proxy a phone uses.
class ApiProxy : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    std::optional<QString> proxyId() const;   // the saved proxy it comes from
    QString name() const;
    QString scheme() const;
    QString host() const;
    int port() const;
    QString username() const;
    bool hasPassword() const;
    QStringList bypass() const;   // every element in its text form
    bool enabled() const;         // true by default
    bool reportsEnabled() const;  // the answer states the switch at all
};
