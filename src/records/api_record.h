#pragma once

#include "records/decoding_fault.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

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

// A read-only view over one decoded JSON object of the service. Accessors look their key up
// on every call and convert it by one of the reading rules; nothing is cached or copied, and
// construction never fails: a fault shows only when a strict accessor is read.
class ApiRecord {
public:
    explicit ApiRecord(QJsonObject json) : json_(std::move(json)) {}

    // The whole object, for readers that need to know whether a key was sent at all.
    const QJsonObject& json() const { return json_; }

    // One R per element of the answer's array under the key (a REST answer's list).
    template <class R>
    static QList<R> listOf(const QJsonObject& answer, QLatin1StringView key) {
        return wire::records<R>(answer, key);
    }

protected:
    QJsonValue at(QLatin1StringView key) const { return json_.value(key); }
    bool has(QLatin1StringView key) const { return json_.contains(key); }
    QLatin1StringView firstPresent(std::initializer_list<QLatin1StringView> keys) const {
        return wire::firstPresent(json_, keys);
    }

    QString text(QLatin1StringView key, const QString& fallback = {}) const { return wire::text(json_, key, fallback); }
    QString requiredText(QLatin1StringView key) const { return wire::requiredText(json_, key); }
    std::optional<QString> optionalText(QLatin1StringView key) const { return wire::optionalText(json_, key); }
    std::optional<QString> nonEmptyText(QLatin1StringView key) const { return wire::nonEmptyText(json_, key); }
    bool flag(QLatin1StringView key, bool fallback = false) const { return wire::flag(json_, key, fallback); }
    std::optional<bool> optionalFlag(QLatin1StringView key) const { return wire::optionalFlag(json_, key); }
    bool exactlyTrue(QLatin1StringView key) const { return wire::exactlyTrue(json_, key); }
    bool looseFlag(QLatin1StringView key) const { return wire::isTrue(json_, key); }
    qint64 integer(QLatin1StringView key, qint64 fallback = 0) const { return wire::integer(json_, key, fallback); }
    std::optional<qint64> optionalInteger(QLatin1StringView key) const { return wire::optionalInteger(json_, key); }
    std::optional<double> optionalReal(QLatin1StringView key) const { return wire::optionalReal(json_, key); }
    std::optional<QDateTime> time(QLatin1StringView key) const { return wire::time(json_, key); }
    std::optional<QJsonObject> objectIfPresent(QLatin1StringView key) const { return wire::objectIfPresent(json_, key); }
    std::optional<QJsonObject> strictObject(QLatin1StringView key) const { return wire::strictObject(json_, key); }
    template <class R>
    QList<R> records(QLatin1StringView key) const { return wire::records<R>(json_, key); }

private:
    QJsonObject json_;
};
