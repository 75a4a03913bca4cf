/*
 * Turns JSON values and object fields into typed C++ values. Most readers that take an object and
 * a key sort a field three ways: the right type gives its value, a missing or null field gives a
 * fallback or nothing, and another type throws through fault(). requiredText throws on absence
 * too, while objectIfPresent treats a wrong type as absent. The readers that take a bare value do
 * not call fault(); a wrong type gives nothing, the fallback or false.
 */
#include "api/api_record.h"

#include "util/iso_time.h"
#include "util/saturating.h"

namespace wire {

std::optional<QDateTime> time(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    return parseIsoTime(value.toString());
}

qint64 integer(const QJsonValue& value, qint64 fallback) {
    if (!value.isDouble()) return fallback;
    // Whole numbers keep all 64 bits; the sentinel is the one value that must be re-checked.
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    // A number such as 2.5 has no exact integer, so toInteger hands back the sentinel and the
    // double goes through saturating::truncate instead. A genuine minimum qint64 takes the same
    // path, since it equals the sentinel.
    const qint64 whole = value.toInteger(sentinel);
    if (whole != sentinel) return whole;
    return saturating::truncate(value.toDouble(), fallback);
}

bool isTrue(const QJsonValue& value) {
    if (value.isBool()) return value.toBool();
    return value.isString() && value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool isAbsent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

// Must not return: the readers that end in this call have no value to give after it. Key "id" with
// expected "a text" gives the message "id" is not a text.
void fault(QLatin1StringView key, const char* expected) {
    throw DecodingFault(QStringLiteral("\"%1\" is not %2").arg(key, QLatin1String(expected)));
}

QString text(const QJsonObject& o, QLatin1StringView key, const QString& fallback) {
    const QJsonValue value = o.value(key);
    if (value.isString()) return value.toString();
    if (isAbsent(value)) return fallback;
    fault(key, "a text");
}

QString requiredText(const QJsonObject& o, QLatin1StringView key) {
    const QJsonValue value = o.value(key);
    if (value.isString()) return value.toString();
    fault(key, "a text");
}

std::optional<QString> optionalText(const QJsonObject& o, QLatin1StringView key) {
    const QJsonValue value = o.value(key);
    if (value.isString()) return value.toString();
    if (isAbsent(value)) return std::nullopt;
    fault(key, "a text");
}

// Folds an empty string into none. A string of blanks is kept, and a wrong type still throws in
// optionalText.
std::optional<QString> nonEmptyText(const QJsonObject& o, QLatin1StringView key) {
    auto value = optionalText(o, key);
    if (value && value->isEmpty()) return std::nullopt;
    return value;
}

// Stricter than isTrue: the string "true" throws here instead of counting as true.
bool flag(const QJsonObject& o, QLatin1StringView key, bool fallback) {
    return optionalFlag(o, key).value_or(fallback);
}

std::optional<bool> optionalFlag(const QJsonObject& o, QLatin1StringView key) {
    const QJsonValue value = o.value(key);
    if (value.isBool()) return value.toBool();
    if (isAbsent(value)) return std::nullopt;
    fault(key, "a flag");
}

std::optional<qint64> optionalInteger(const QJsonObject& o, QLatin1StringView key) {
    const QJsonValue value = o.value(key);
    if (value.isDouble()) return integer(value);
    if (isAbsent(value)) return std::nullopt;
    fault(key, "a number");
}

std::optional<double> optionalReal(const QJsonObject& o, QLatin1StringView key) {
    const QJsonValue value = o.value(key);
    if (value.isDouble()) return value.toDouble();
    if (isAbsent(value)) return std::nullopt;
    fault(key, "a number");
}

std::optional<QJsonObject> objectIfPresent(const QJsonObject& o, QLatin1StringView key) {
    const QJsonValue value = o.value(key);
    if (value.isObject()) return value.toObject();
    return std::nullopt;
}

std::optional<QJsonObject> strictObject(const QJsonObject& o, QLatin1StringView key) {
    const QJsonValue value = o.value(key);
    if (value.isObject()) return value.toObject();
    if (isAbsent(value)) return std::nullopt;
    fault(key, "an object");
}

// A missing list and an empty one look the same to the caller. The entries themselves are not
// checked here.
QJsonArray strictArray(const QJsonObject& o, QLatin1StringView key) {
    const QJsonValue value = o.value(key);
    if (value.isArray()) return value.toArray();
    if (isAbsent(value)) return {};
    fault(key, "a list");
}

}  // namespace wire
