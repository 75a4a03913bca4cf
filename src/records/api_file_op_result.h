#pragma once

#include "records/api_record.h"

// The answer of a batch file operation (delete, copy, move).
class ApiFileOpResult : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    struct Failure {
        QString path;
        QString message;   // "message", else "code", else "Failed"

        friend bool operator==(const Failure&, const Failure&) = default;
    };

    // The items that failed, in order. Elements that are not objects are skipped; a path or
    // message of another kind than text is a fault.
    QList<Failure> failed() const;
};
