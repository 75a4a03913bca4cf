#pragma once

#include "records/api_record.h"
#include "records/api_saved_proxy.h"

// The answer of importing a batch of saved proxies.
class ApiProxyImport : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    struct Failure {
        qint64 index = 0;   // the entry's position in the batch
        QString message;    // "Not accepted" when none is given

        friend bool operator==(const Failure&, const Failure&) = default;
    };

    // Elements that are not objects are skipped in both lists; a value that is not a list
    // is a fault.
    QList<ApiSavedProxy> created() const;
    QList<Failure> failed() const;
};
