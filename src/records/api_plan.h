#pragma once

#include "records/api_record.h"
#include "records/api_term_price.h"

// One plan for sale, also the plan inside an upgrade option.
class ApiPlan : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString id() const;
    QString name() const;   // "name", else the id
    int vcpu() const;
    int ramGb() const;
    int storageGb() const;
    qint64 priceCents() const;   // the monthly price
    bool popular() const;
    bool rootAvailable() const;
    std::optional<int> streamFps() const;
    QStringList androidVersions() const;
    QList<ApiTermPrice> terms() const;
};
