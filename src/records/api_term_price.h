#pragma once

#include "records/api_record.h"

// The price of a plan for one billing term, described by a nested "term" object or, in
// older answers, only by "term_id". Readers skip a price without a term id or days.
class ApiTermPrice : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString termId() const;   // "term"."id", else "term_id"
    int days() const;         // "term"."days"
    qint64 priceCents() const;
    qint64 listPriceCents() const;   // the price before a sale; the price when not sent
    bool onSale() const;
    QString saleLabel() const;
    QString display() const;   // a price text prepared by the service
    int savingsPct() const;

private:
    QJsonObject term() const;   // empty when absent; a fault for another kind
};
