#pragma once

#include "api/api_record.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

// How the REST operations shape their paths and read their answers.
namespace rest {

// One path parameter as one URI component: "a/b" travels as "a%2Fb" and never adds a segment.
inline QString part(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

// The object under `key`, or the whole answer when the key is absent or null; any other kind
// is a decoding fault.
inline QJsonObject objectFrom(const QJsonObject& answer, QLatin1StringView key) {
    return wire::strictObject(answer, key).value_or(answer);
}

template <class R>
R recordFrom(const QJsonObject& answer, QLatin1StringView key) {
    return R(objectFrom(answer, key));
}

}  // namespace rest
