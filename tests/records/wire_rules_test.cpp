/*
 * Pins the rules by which records read JSON values: what is a default, what is none and what is a
 * fault. Probe makes the rules callable on a single key, and with() and without() build a probe
 * around one value or around no key at all, so a test is mostly a table of JSON snippets. Integer
 * and time conversion are also called directly, which allows values that JSON text cannot express.
 * The tests of local times switch the time zone for their own scope, because their results depend
 * on it.
 */
#include "records/api_record.h"

#include "support/json_text.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// A record that exposes every reading rule under the key "v".
class Probe : public ApiRecord {
public:
    using ApiRecord::ApiRecord;
    // The default must be a value that no test sends, so that getting "D" proves the default was
    // used.
    QString text() const { return ApiRecord::text("v"_L1, QStringLiteral("D")); }
    QString requiredText() const { return ApiRecord::requiredText("v"_L1); }
    std::optional<QString> optionalText() const { return ApiRecord::optionalText("v"_L1); }
    std::optional<QString> nonEmptyText() const { return ApiRecord::nonEmptyText("v"_L1); }
    // The default is true, so a stored false can be told from a missing flag.
    bool flag() const { return ApiRecord::flag("v"_L1, true); }
    std::optional<bool> optionalFlag() const { return ApiRecord::optionalFlag("v"_L1); }
    bool exactlyTrue() const { return ApiRecord::exactlyTrue("v"_L1); }
    bool looseFlag() const { return ApiRecord::looseFlag("v"_L1); }
    // No test sends -5, so this result always means the fallback, not a converted value.
    qint64 integer() const { return ApiRecord::integer("v"_L1, -5); }
    std::optional<qint64> optionalInteger() const { return ApiRecord::optionalInteger("v"_L1); }
    std::optional<double> optionalReal() const { return ApiRecord::optionalReal("v"_L1); }
    std::optional<QJsonObject> objectIfPresent() const { return ApiRecord::objectIfPresent("v"_L1); }
    std::optional<QJsonObject> strictObject() const { return ApiRecord::strictObject("v"_L1); }
    // The elements are probes too, so a test can read "v" inside each of them.
    QList<Probe> records() const { return ApiRecord::records<Probe>("v"_L1); }
    bool has() const { return ApiRecord::has("v"_L1); }
};

// The text is pasted in as raw JSON, so a string needs its own quotes: with("\"a\"") builds {"v":
// "a"}. The pointer from constData() stays valid during the call, since the temporary array lives
// until the end of the full expression.
Probe with(const char* valueJson) {
    return Probe(json(QByteArray("{\"v\": ").append(valueJson).append('}').constData()));
}
Probe without() { return Probe(QJsonObject()); }

}  // namespace

// Absent and null read the same for every rule except "key present".
TEST(WireRules, AbsentOrNullGivesTheDefaultOrNone) {
    for (const Probe& p : {without(), with("null")}) {
        SCOPED_TRACE(p.json().contains("v"_L1) ? "null" : "absent");
        EXPECT_EQ(p.text(), "D");
        EXPECT_THROW(p.requiredText(), DecodingFault);
        EXPECT_EQ(p.optionalText(), std::nullopt);
        EXPECT_EQ(p.nonEmptyText(), std::nullopt);
        EXPECT_TRUE(p.flag());
        EXPECT_EQ(p.optionalFlag(), std::nullopt);
        EXPECT_FALSE(p.exactlyTrue());
        EXPECT_FALSE(p.looseFlag());
        EXPECT_EQ(p.integer(), -5);
        EXPECT_EQ(p.optionalInteger(), std::nullopt);
        EXPECT_EQ(p.optionalReal(), std::nullopt);
        EXPECT_EQ(p.objectIfPresent(), std::nullopt);
        EXPECT_EQ(p.strictObject(), std::nullopt);
        EXPECT_TRUE(p.records().isEmpty());
    }
    // This is the one rule that tells the two apart: a key holding null is still present.
    EXPECT_FALSE(without().has());
    EXPECT_TRUE(with("null").has());
}

// Each value is one JSON kind, and every strict rule for another kind must fault on it. The
// value's real kind picks the checks, so "5" as a text is not expected to pass as a number.
TEST(WireRules, StrictRulesFaultOnAnotherKindAndLenientOnesDoNot) {
    const char* others[] = {"5", "\"5\"", "true", "[1]", "{\"a\": 1}"};
    for (const char* other : others) {
        SCOPED_TRACE(other);
        const Probe p = with(other);
        const QJsonValue v = p.json().value("v"_L1);
        if (!v.isString()) {
            EXPECT_THROW(p.text(), DecodingFault);
            EXPECT_THROW(p.requiredText(), DecodingFault);
            EXPECT_THROW(p.optionalText(), DecodingFault);
            EXPECT_THROW(p.nonEmptyText(), DecodingFault);
        }
        if (!v.isBool()) {
            EXPECT_THROW(p.flag(), DecodingFault);
            EXPECT_THROW(p.optionalFlag(), DecodingFault);
        }
        if (!v.isDouble()) {
            EXPECT_THROW(p.optionalInteger(), DecodingFault);
            EXPECT_THROW(p.optionalReal(), DecodingFault);
            // The lenient counterpart of optionalInteger(): the same wrong kind gives the default
            // here and a fault there.
            EXPECT_EQ(p.integer(), -5);
        }
        if (!v.isObject()) {
            EXPECT_THROW(p.strictObject(), DecodingFault);
            // objectIfPresent() treats a wrong kind as absent, while strictObject() faults on it.
            EXPECT_EQ(p.objectIfPresent(), std::nullopt);
        }
        if (!v.isArray()) {
            EXPECT_THROW(p.records(), DecodingFault);
        }
        EXPECT_NO_THROW(p.exactlyTrue());
        EXPECT_NO_THROW(p.looseFlag());
        EXPECT_TRUE(p.has());
    }
}

TEST(WireRules, ValuesOfTheExpectedKind) {
    EXPECT_EQ(with("\"\"").text(), "");
    // Qt compares a null and an empty QString as equal, so what this shows is that the optional
    // holds a value; nonEmptyText() gives none for the same input.
    EXPECT_EQ(with("\"\"").optionalText(), QString());
    EXPECT_EQ(with("\"\"").nonEmptyText(), std::nullopt);
    EXPECT_EQ(with("\"a\"").nonEmptyText(), "a");
    EXPECT_FALSE(with("false").flag());
    EXPECT_EQ(with("false").optionalFlag(), false);
    // Truncation goes toward zero; rounding down would give -8.
    EXPECT_EQ(with("-7.9").optionalInteger(), -7);
    EXPECT_EQ(with("2.5").optionalReal(), 2.5);
    EXPECT_EQ(with("{\"a\": 1}").strictObject()->value("a"_L1).toInt(), 1);
    EXPECT_EQ(with("[{\"v\": \"x\"}, {}]").records().size(), 2);
    EXPECT_EQ(with("[{\"v\": \"x\"}, {}]").records()[0].text(), "x");
    // One element that is not an object faults the whole list; it is not skipped.
    EXPECT_THROW(with("[{}, 3]").records(), DecodingFault);
}

// The loose flag adds the text "true" in any letter case to the boolean, but does not trim, so "
// true" is false. Neither rule looks at numbers or into arrays.
TEST(WireRules, ExactlyTrueAndLooseFlag) {
    struct Case { const char* value; bool exactly; bool loose; };
    const Case cases[] = {
        {"true", true, true},      {"false", false, false},   {"\"TRUE\"", false, true},
        {"\"True\"", false, true}, {"\" true\"", false, false}, {"\"yes\"", false, false},
        {"1", false, false},       {"[true]", false, false},   {"{}", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(with(c.value).exactlyTrue(), c.exactly);
        EXPECT_EQ(with(c.value).looseFlag(), c.loose);
    }
}

// Values outside the 64-bit range are clamped to its ends instead of wrapping. 9007199254740993 is
// 2^53 + 1, which a double cannot hold, so a detour through double would return a number one
// lower.
TEST(WireRules, IntegerTruncatesTowardZeroAndNeverOverflows) {
    struct Case { const char* value; qint64 expected; };
    const Case cases[] = {
        {"7", 7},
        {"7.9", 7},
        {"-7.9", -7},
        {"\"7\"", -5},   // texts are not parsed
        {"true", -5},
        {"9007199254740993", 9007199254740993LL},   // beyond 2^53, kept exactly
        {"1e300", std::numeric_limits<qint64>::max()},
        {"-1e300", std::numeric_limits<qint64>::min()},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(with(c.value).integer(), c.expected);
    }
    // JSON text has no NaN or infinity, so these go straight to the converter. NaN has no nearest
    // integer and gives the fallback; infinity is clamped like any other large value.
    EXPECT_EQ(wire::integer(QJsonValue(std::numeric_limits<double>::quiet_NaN()), 3), 3);
    EXPECT_EQ(wire::integer(QJsonValue(std::numeric_limits<double>::infinity())), std::numeric_limits<qint64>::max());
}

// All forms name noon UTC plus the given milliseconds: 06:30 at -05:30 is 12:00. A fraction is
// read by decimal place and cut to milliseconds, so ",25" is 250 and ".123456789" is 123.
TEST(WireTime, ZonedTextsAreUtcInstants) {
    const QDateTime expected = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    struct Case { const char* text; qint64 offsetMs; };
    const Case cases[] = {
        {"2025-03-01T12:00:00Z", 0},
        {"2025-03-01T12:00:00z", 0},
        {"2025-03-01t12:00Z", 0},
        {"2025-03-01 12:00:00Z", 0},
        {"2025-03-01T14:00:00+02:00", 0},
        {"2025-03-01T14:00:00+0200", 0},
        {"2025-03-01T14:00:00+02", 0},
        {"2025-03-01T06:30:00-05:30", 0},
        {"2025-03-01T12:00:00.5Z", 500},
        {"2025-03-01T12:00:00.123456789Z", 123},
        {"2025-03-01T12:00:00,25Z", 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = wire::time(QJsonValue(QString::fromLatin1(c.text)));
        ASSERT_TRUE(t.has_value());
        // Comparing epoch milliseconds tests the instant only, whatever time spec the result
        // carries.
        EXPECT_EQ(t->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch() + c.offsetMs);
    }
}

// A bare date means local midnight, so in summer its UTC form falls on the day before. The January
// text checks the winter offset of one hour: 08:15 becomes 07:15.
TEST(WireTime, UnzonedTextsAreLocalTime) {
    const ScopedTimeZone zone(ScopedTimeZone::berlin);
    const auto date = wire::time(QJsonValue(u"2025-07-01"_s));
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(date->time(), QTime(0, 0));
    EXPECT_EQ(date->toUTC(), QDateTime(QDate(2025, 6, 30), QTime(22, 0), Qt::UTC));   // CEST is UTC+2

    const auto local = wire::time(QJsonValue(u"2025-01-10T08:15"_s));
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->toUTC(), QDateTime(QDate(2025, 1, 10), QTime(7, 15), Qt::UTC));
}

// A skipped time is read with the offset from before the jump: 02:30 at UTC+1 is 01:30 UTC, which
// the clock then shows as 03:30. The 01:59 case is the last minute before the jump and must not
// move. The last zone is a POSIX rule: UTC in winter, one hour ahead from midnight on the last
// Sunday of March.
TEST(WireTime, ALocalTimeTheClockSkipsMovesForwardByTheSkip) {
    struct Case { const char* zone; const char* text; QTime wallClock; QDateTime utc; };
    const Case cases[] = {
        // Berlin's clocks jump from 02:00 to 03:00 on 30 March 2025.
        {ScopedTimeZone::berlin, "2025-03-30T02:30", QTime(3, 30), QDateTime(QDate(2025, 3, 30), QTime(1, 30), Qt::UTC)},
        {ScopedTimeZone::berlin, "2025-03-30 02:00:00.250", QTime(3, 0, 0, 250),
         QDateTime(QDate(2025, 3, 30), QTime(1, 0, 0, 250), Qt::UTC)},
        {ScopedTimeZone::berlin, "2025-03-30T01:59", QTime(1, 59), QDateTime(QDate(2025, 3, 30), QTime(0, 59), Qt::UTC)},
        // A zone whose clocks jump at midnight has no midnight that day: a bare date is 01:00.
        {"XST0XDT-1,M3.5.0/0,M10.5.0/1", "2025-03-30", QTime(1, 0), QDateTime(QDate(2025, 3, 30), QTime(0, 0), Qt::UTC)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Must be set before the text is parsed, and ends with the iteration so that the next case
        // starts clean.
        const ScopedTimeZone zone(c.zone);
        const auto t = wire::time(QJsonValue(QString::fromLatin1(c.text)));
        ASSERT_TRUE(t.has_value());
        ASSERT_TRUE(t->isValid());
        EXPECT_EQ(t->timeSpec(), Qt::LocalTime);
        EXPECT_EQ(t->time(), c.wallClock);
        EXPECT_EQ(t->toUTC(), c.utc);
    }
}

// The whole text must match and name a real date and time. Among the near misses are an hour
// without minutes, a point without digits, a one-digit offset and unpadded fields.
TEST(WireTime, AnythingElseIsNone) {
    const char* texts[] = {"",
                           "yesterday",
                           "2025-02-30",
                           "2025-13-01",
                           "2025-03-01T25:00:00Z",
                           "2025-03-01T12:60Z",
                           "2025-03-01T12",
                           "2025-03-01T12:00:00.Z",
                           "2025-03-01T12:00:00+2",
                           "2025-03-01T12:00:00+24:00",
                           "2025-03-01T12:00:00Zjunk",
                           " 2025-03-01",
                           "2025-3-1"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(wire::time(QJsonValue(QString::fromLatin1(text))), std::nullopt);
    }
    // A number that looks like a date is not read as one; a missing or null value is none, not a
    // fault.
    EXPECT_EQ(wire::time(QJsonValue(20250301)), std::nullopt);
    EXPECT_EQ(wire::time(QJsonValue()), std::nullopt);
    EXPECT_EQ(wire::time(QJsonValue(QJsonValue::Undefined)), std::nullopt);
}

// The same rules as for a nested list: an absent key is an empty list, while a value that is not
// an array, or one bad element, faults.
TEST(ApiRecordList, ListOfReadsTheAnswersArray) {
    const QJsonObject answer = json(R"({"items": [{"v": "a"}, {"v": "b"}], "bad": [{"v": "a"}, "b"], "odd": {}})");
    const auto items = ApiRecord::listOf<Probe>(answer, "items"_L1);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].text(), "b");
    EXPECT_TRUE(ApiRecord::listOf<Probe>(answer, "missing"_L1).isEmpty());
    EXPECT_THROW(ApiRecord::listOf<Probe>(answer, "bad"_L1), DecodingFault);
    EXPECT_THROW(ApiRecord::listOf<Probe>(answer, "odd"_L1), DecodingFault);
}
