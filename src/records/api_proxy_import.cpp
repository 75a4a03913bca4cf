/*
 * Splits an import's answer into the proxies that were created and the entries that were turned
 * down. Each list is read on its own call, so a fault in one leaves the other readable.
 */
#include "records/api_proxy_import.h"

using namespace Qt::Literals::StringLiterals;

QList<ApiSavedProxy> ApiProxyImport::created() const {
    QList<ApiSavedProxy> proxies;
    for (const QJsonValue& element : wire::strictArray(json(), "created"_L1))
        if (element.isObject()) proxies.append(ApiSavedProxy(element.toObject()));
    return proxies;
}

QList<ApiProxyImport::Failure> ApiProxyImport::failed() const {
    QList<Failure> failures;
    for (const QJsonValue& element : wire::strictArray(json(), "failed"_L1)) {
        if (!element.isObject()) continue;
        const QJsonObject item = element.toObject();
        // The index is the one the entry states, not the loop's count, so skipped elements do not
        // shift it.
        failures.append({wire::integer(item, "index"_L1),
                         wire::optionalText(item, "message"_L1).value_or(QStringLiteral("Not accepted"))});
    }
    return failures;
}
