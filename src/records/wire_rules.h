#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <stdexcept>

// A value of the wrong kind in the service's JSON, met by a strict reader. It is a program
// error on one side or the other, never a service failure: it is not an ApiException and is
// not retried, reported to the user by code, or repaired.
class DecodingFault : public std::runtime_error {
public:
    explicit DecodingFault(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// The reading rules shared by every wire record. Each takes the object and the key, so the
// same rule reads a record's own map and a nested one. Lenient rules (integer, time, loose
// flag, exactly true, object if present, key present) never fail; the strict ones throw
// DecodingFault for a value of another kind.
namespace wire {

// ISO-8601 text → time (UTC instant with a zone, local time without); anything else none.
std::optional<QDateTime> time(const QJsonValue& value);
// A number truncated toward zero (clamped to 64 bits); anything else, texts included, the fallback.
qint64 integer(const QJsonValue& value, qint64 fallback = 0);
// The JSON true, or a text that is "true" in any letter case.
bool isTrue(const QJsonValue& value);
// Only the JSON true.
inline bool exactlyTrue(const QJsonValue& value) { return value.isBool() && value.toBool(); }

bool isAbsent(const QJsonValue& value);   // absent or null

// The lenient rules read straight from an object, without copying the value out of it.
qint64 integer(const QJsonObject& o, QLatin1StringView key, qint64 fallback = 0);
std::optional<QDateTime> time(const QJsonObject& o, QLatin1StringView key);
bool isTrue(const QJsonObject& o, QLatin1StringView key);
bool exactlyTrue(const QJsonObject& o, QLatin1StringView key);
bool isAbsent(const QJsonObject& o, QLatin1StringView key);
// None when absent or null, else integer() of the value (0 for another kind).
std::optional<qint64> integerIfPresent(const QJsonObject& o, QLatin1StringView key);

QString text(const QJsonObject& o, QLatin1StringView key, const QString& fallback = {});
QString requiredText(const QJsonObject& o, QLatin1StringView key);
std::optional<QString> optionalText(const QJsonObject& o, QLatin1StringView key);
std::optional<QString> nonEmptyText(const QJsonObject& o, QLatin1StringView key);
bool flag(const QJsonObject& o, QLatin1StringView key, bool fallback);
std::optional<bool> optionalFlag(const QJsonObject& o, QLatin1StringView key);
std::optional<qint64> optionalInteger(const QJsonObject& o, QLatin1StringView key);
std::optional<double> optionalReal(const QJsonObject& o, QLatin1StringView key);
std::optional<QJsonObject> objectIfPresent(const QJsonObject& o, QLatin1StringView key);
std::optional<QJsonObject> strictObject(const QJsonObject& o, QLatin1StringView key);
// The array under the key: empty when absent or null, a fault for another kind.
QJsonArray strictArray(const QJsonObject& o, QLatin1StringView key);
// The texts of the array under the key; an element of another kind is a fault.
QStringList texts(const QJsonObject& o, QLatin1StringView key);
// Every element of the array under the key in its text form (see textForm).
QStringList textForms(const QJsonObject& o, QLatin1StringView key);
// Any value as text: a text as it is, a number in its shortest decimal form ("10", "1.5"),
// true, false and null as words, lists and objects as compact JSON.
QString textForm(const QJsonValue& value);

// Of keys read in order of preference, the first whose value is neither absent nor null;
// the last when all are. The chosen key is then read by the record's rule, so a value of the
// wrong kind under an earlier key is a fault even when a later key would do.
QLatin1StringView firstPresent(const QJsonObject& o, std::initializer_list<QLatin1StringView> keys);

[[noreturn]] void fault(QLatin1StringView key, const char* expected);

// One R per element of the array under the key, in order; absent or null gives an empty list, and a
// non-array or an element that is not an object is a fault.
template <class R>
QList<R> records(const QJsonObject& o, QLatin1StringView key) {
    const QJsonArray array = strictArray(o, key);
    QList<R> out;
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject()) fault(key, "a list of objects");
        out.append(R(element.toObject()));
    }
    return out;
}

}  // namespace wire
