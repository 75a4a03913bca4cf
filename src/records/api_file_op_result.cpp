/*
 * Collects the failures reported by a batch file operation into plain path and message pairs.
 */
#include "records/api_file_op_result.h"

using namespace Qt::Literals::StringLiterals;

QList<ApiFileOpResult::Failure> ApiFileOpResult::failed() const {
    QList<Failure> failures;
    for (const QJsonValue& element : wire::strictArray(json(), "failed"_L1)) {
        if (!element.isObject()) continue;
        const QJsonObject item = element.toObject();
        // A null "message" is passed over, so with "code": "busy" the message becomes "busy".
        failures.append({wire::text(item, "path"_L1),
                         wire::text(item, wire::firstPresent(item, {"message"_L1, "code"_L1}), QStringLiteral("Failed"))});
    }
    return failures;
}
