#pragma once

#include "records/api_record.h"

// One line of wallet activity.
class ApiWalletEntry : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString id() const;
    QString kind() const;     // "purchase", "renewal", "upgrade", …
    QString title() const;    // readers build one when it is empty
    QString detail() const;   // readers show the phone's name when it is empty
    QString deviceName() const;
    QString plan() const;
    QString term() const;
    QString provider() const;
    QString cardLast4() const;
    QString paymentMethodId() const;
    QString invoiceId() const;
    qint64 amountCents() const;   // signed
    std::optional<QDateTime> createdAt() const;
};
