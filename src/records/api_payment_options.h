#pragma once

#include "records/api_record.h"

// Which ways to pay are on: the answer's "payment_options" object, or the answer itself.
class ApiPaymentOptions : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    bool card() const;
    bool play() const;
    std::optional<QString> stripePublishableKey() const;

private:
    QJsonObject options() const;   // a "payment_options" of another kind is a fault
};
