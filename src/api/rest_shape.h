#pragma once

#include "api/rozorodive_api.h"
#include "records/api_record.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

// How the REST operations shape their paths and read their answers.
namespace rest {

inline const QByteArray get = QByteArrayLiteral("GET");
inline const QByteArray post = QByteArrayLiteral("POST");
inline const QByteArray put = QByteArrayLiteral("PUT");
inline const QByteArray patch = QByteArrayLiteral("PATCH");
inline const QByteArray del = QByteArrayLiteral("DELETE");

// One path parameter as one URI component: "a/b" travels as "a%2Fb" and never adds a segment.
inline QString part(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

// "/v1/devices/{id}" and what follows it.
inline QString devicePath(const QString& id, const char* rest = "") {
    return QStringLiteral("/v1/devices/") + part(id) + QLatin1StringView(rest);
}

// A call with a JSON body. Options and bodies are built before the co_await that sends them:
// GCC 12 mishandles braced temporaries inside a co_await expression.
inline RequestOptions with(QJsonObject body) {
    RequestOptions options;
    options.body = std::move(body);
    return options;
}

// A route asked without a session's token (sign-in, public content).
inline RequestOptions anonymous(std::optional<QJsonObject> body = std::nullopt) {
    RequestOptions options;
    options.auth = false;
    options.body = std::move(body);
    return options;
}

// A call under a fresh Idempotency-Key. Made once per operation call, outside the exchange
// that the token repair repeats, so the repeat after a refused token carries the same key.
inline RequestOptions keyed(std::optional<QJsonObject> body = std::nullopt) {
    RequestOptions options;
    options.body = std::move(body);
    options.idempotencyKey = RozorOdiveApi::newIdempotencyKey();
    return options;
}

// The object under `key`, or the whole answer when the key is absent or null; any other kind
// is a decoding fault.
inline QJsonObject objectFrom(const QJsonObject& answer, QLatin1StringView key) {
    return wire::strictObject(answer, key).value_or(answer);
}

template <class R>
R recordFrom(const QJsonObject& answer, QLatin1StringView key) {
    return R(objectFrom(answer, key));
}

// One R per object in the array under `key`, skipping elements of other kinds; absent or null
// gives none, and a value that is not an array is a decoding fault.
template <class R>
QList<R> objectsOnly(const QJsonObject& answer, QLatin1StringView key) {
    QList<R> out;
    for (const QJsonValue& element : wire::strictArray(answer, key)) {
        if (element.isObject()) out.append(R(element.toObject()));
    }
    return out;
}

}  // namespace rest
