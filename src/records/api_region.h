#pragma once

#include "records/api_record.h"

// One region where phones can be rented.
class ApiRegion : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString code() const;
    QString name() const;   // "name", else the code
    QString zone() const;
    bool available() const;   // "available", else "active"; true by default
    bool soldOut() const;     // "sold_out", else "out_of_stock"
    // The non-empty texts of "plans_sold_out", else "plans_out_of_stock"; never a fault.
    QStringList plansSoldOut() const;
    std::optional<QString> probeUrl() const;   // where latency is measured
    std::optional<QString> unavailableMessage() const;
    std::optional<QString> soldOutMessage() const;
};
