/*
 * Implements the rules by which records read JSON values. The keyed rules look the key up once
 * through a Slot, test the value's type and then convert it. Lenient rules turn a wrong kind into
 * a fallback, none or false, while strict ones end in fault(), which throws DecodingFault. Absent
 * and null are treated alike throughout, and numbers go through a 64-bit path first so that large
 * whole values are not rounded by a double.
 */
#include "records/wire_rules.h"

#include "util/iso_time.h"
#include "util/saturating.h"

#include <QJsonDocument>
#include <QLocale>

namespace wire {

namespace {

// A value inside its object: reading through it copies nothing but the final result,
// where a QJsonValue would first copy the value into a container of its own.
class Slot {
public:
    // Holds an iterator into the object, so the object must outlive the slot and stay unchanged
    // meanwhile.
    Slot(const QJsonObject& o, QLatin1StringView key) : it_(o.constFind(key)), found_(it_ != o.constEnd()) {}

    // A missing key reports Undefined, so callers can test the type without asking first whether
    // the key was found.
    QJsonValue::Type type() const { return found_ ? it_.value().type() : QJsonValue::Undefined; }
    bool absent() const {
        const auto t = type();
        return t == QJsonValue::Undefined || t == QJsonValue::Null;
    }
    // Call only after type() has shown that the key exists, since a missing key leaves the
    // iterator at the end, where it must not be dereferenced.
    QJsonValueConstRef value() const { return it_.value(); }

private:
    // Must stay declared before found_, whose initializer reads it: members are initialized in
    // declaration order.
    QJsonObject::const_iterator it_;
    bool found_;
};

// Expects a value already known to be a number. A whole 9007199254740993 returns exactly, where a
// double would round it to 9007199254740992. A fraction such as 2.9 makes toInteger() give the
// sentinel, and truncate() then yields 2.
qint64 numberOf(QJsonValueConstRef value, qint64 fallback) {
    // Whole numbers keep all 64 bits; the sentinel is the one value that must be re-checked.
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 whole = value.toInteger(sentinel);
    if (whole != sentinel) return whole;
    // A genuine minimum value also lands here, and loses nothing because a double holds it
    // exactly.
    return saturating::truncate(value.toDouble(), fallback);
}

// Letter case is ignored but blanks are not: "TRUE" matches, " true" does not.
bool isTrueText(const QString& text) { return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0; }

}  // namespace

std::optional<QDateTime> time(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    return parseIsoTime(value.toString());
}

std::optional<QDateTime> time(const QJsonObject& o, QLatin1StringView key) {
    const Slot slot(o, key);
    if (slot.type() != QJsonValue::String) return std::nullopt;
    return parseIsoTime(slot.value().toString());
}

// The same steps as numberOf(), for a value that is already out of its object. The kind is checked
// first, so the text "42" gives the fallback and not 42.
qint64 integer(const QJsonValue& value, qint64 fallback) {
    if (!value.isDouble()) return fallback;
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 whole = value.toInteger(sentinel);
    return whole != sentinel ? whole : saturating::truncate(value.toDouble(), fallback);
}

qint64 integer(const QJsonObject& o, QLatin1StringView key, qint64 fallback) {
    const Slot slot(o, key);
    return slot.type() == QJsonValue::Double ? numberOf(slot.value(), fallback) : fallback;
}

std::optional<qint64> integerIfPresent(const QJsonObject& o, QLatin1StringView key) {
    const Slot slot(o, key);
    if (slot.absent()) return std::nullopt;
    // Another kind gives 0 and not none, so the caller can still tell that something was sent:
    // null gives none, "5" gives 0 and 5 gives 5.
    return slot.type() == QJsonValue::Double ? numberOf(slot.value(), 0) : 0;
}

bool isTrue(const QJsonValue& value) {
    if (value.isBool()) return value.toBool();
    return value.isString() && isTrueText(value.toString());
}

bool isTrue(const QJsonObject& o, QLatin1StringView key) {
    const Slot slot(o, key);
    switch (slot.type()) {
    case QJsonValue::Bool: return slot.value().toBool();
    case QJsonValue::String: return isTrueText(slot.value().toString());
    default: return false;
    }
}

// Stricter than isTrue(): the text "true" gives false here.
bool exactlyTrue(const QJsonObject& o, QLatin1StringView key) {
    const Slot slot(o, key);
    return slot.type() == QJsonValue::Bool && slot.value().toBool();
}

bool isAbsent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }
bool isAbsent(const QJsonObject& o, QLatin1StringView key) { return Slot(o, key).absent(); }

// Never returns, which is why the strict readers may end with this call and no return statement.
// The message names the key and the expected kind but not the offending value.
void fault(QLatin1StringView key, const char* expected) {
    throw DecodingFault(QStringLiteral("\"%1\" is not %2").arg(key, QLatin1String(expected)));
}

// The fallback stands in only for an absent or null value. An empty text that was sent is returned
// as it is.
QString text(const QJsonObject& o, QLatin1StringView key, const QString& fallback) {
    const Slot slot(o, key);
    if (slot.type() == QJsonValue::String) return slot.value().toString();
    if (slot.absent()) return fallback;
    fault(key, "a text");
}

QString requiredText(const QJsonObject& o, QLatin1StringView key) {
    const Slot slot(o, key);
    if (slot.type() == QJsonValue::String) return slot.value().toString();
    // Absent and null have no branch of their own here, so they are faults too.
    fault(key, "a text");
}

std::optional<QString> optionalText(const QJsonObject& o, QLatin1StringView key) {
    const Slot slot(o, key);
    if (slot.type() == QJsonValue::String) return slot.value().toString();
    if (slot.absent()) return std::nullopt;
    fault(key, "a text");
}

std::optional<QString> nonEmptyText(const QJsonObject& o, QLatin1StringView key) {
    auto value = optionalText(o, key);
    // Only a text of length zero counts as empty; one made of blanks is returned.
    if (value && value->isEmpty()) return std::nullopt;
    return value;
}

bool flag(const QJsonObject& o, QLatin1StringView key, bool fallback) {
    // The fallback covers absent and null only. A text "true", which isTrue() accepts, is a fault
    // here.
    return optionalFlag(o, key).value_or(fallback);
}

std::optional<bool> optionalFlag(const QJsonObject& o, QLatin1StringView key) {
    const Slot slot(o, key);
    if (slot.type() == QJsonValue::Bool) return slot.value().toBool();
    if (slot.absent()) return std::nullopt;
    fault(key, "a flag");
}

std::optional<qint64> optionalInteger(const QJsonObject& o, QLatin1StringView key) {
    const Slot slot(o, key);
    // Fractions are cut toward zero, so 12.5 gives 12; optionalReal() keeps them.
    if (slot.type() == QJsonValue::Double) return numberOf(slot.value(), 0);
    if (slot.absent()) return std::nullopt;
    fault(key, "a number");
}

std::optional<double> optionalReal(const QJsonObject& o, QLatin1StringView key) {
    const Slot slot(o, key);
    if (slot.type() == QJsonValue::Double) return slot.value().toDouble();
    if (slot.absent()) return std::nullopt;
    fault(key, "a number");
}

// A value of another kind gives none, just like an absent one. Use strictObject() where that
// difference matters.
std::optional<QJsonObject> objectIfPresent(const QJsonObject& o, QLatin1StringView key) {
    const Slot slot(o, key);
    if (slot.type() == QJsonValue::Object) return slot.value().toObject();
    return std::nullopt;
}

std::optional<QJsonObject> strictObject(const QJsonObject& o, QLatin1StringView key) {
    const Slot slot(o, key);
    if (slot.type() == QJsonValue::Object) return slot.value().toObject();
    if (slot.absent()) return std::nullopt;
    fault(key, "an object");
}

QJsonArray strictArray(const QJsonObject& o, QLatin1StringView key) {
    const Slot slot(o, key);
    if (slot.type() == QJsonValue::Array) return slot.value().toArray();
    if (slot.absent()) return {};
    fault(key, "a list");
}

QStringList texts(const QJsonObject& o, QLatin1StringView key) {
    const QJsonArray array = strictArray(o, key);
    QStringList out;
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        // One wrong element, null included, fails the whole list, so a caller never gets a
        // shortened one.
        if (!element.isString()) fault(key, "a list of texts");
        out.append(element.toString());
    }
    return out;
}

QStringList textForms(const QJsonObject& o, QLatin1StringView key) {
    const QJsonArray array = strictArray(o, key);
    QStringList out;
    out.reserve(array.size());
    // No element is refused here, so the result has as many entries as the array; a null becomes
    // the text "null".
    for (const QJsonValue& element : array) out.append(textForm(element));
    return out;
}

QString textForm(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: {
        constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
        const qint64 whole = value.toInteger(sentinel);
        // Whole numbers are printed as integers, so 10.0 gives "10" and large values show all
        // their digits, with no exponent.
        if (whole != sentinel) return QString::number(whole);
        // The shortest form that reads back as the same double, so 0.1 stays "0.1" without a tail
        // of digits.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // Reached by null and by an undefined value.
    default: return QStringLiteral("null");
    }
}

QLatin1StringView firstPresent(const QJsonObject& o, std::initializer_list<QLatin1StringView> keys) {
    // The list must not be empty, because the final return reads its last element.
    Q_ASSERT(keys.size() > 0);
    for (const QLatin1StringView key : keys)
        if (!Slot(o, key).absent()) return key;
    // With nothing present a real key is still returned, so the caller's own rule for absent
    // values applies when it reads it.
    return *(keys.end() - 1);
}

}  // namespace wire
