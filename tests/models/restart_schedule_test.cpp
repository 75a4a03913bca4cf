#include "models/date_of_birth.h"
#include "models/restart_schedule.h"
#include "records/wire_rules.h"

#include "support/json_text.h"
#include "support/scoped_time_zone.h"
#include "support/test_clock.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QDateTime local(int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime); }

}  // namespace

TEST(RestartScheduleNext, DailyAtThreeFromEitherSideOfIt) {
    const ScopedTimeZone zone(ScopedTimeZone::utc);
    const RestartSchedule daily(QStringLiteral("03:00"));
    EXPECT_EQ(daily.nextAfter(local(2025, 3, 3, 2, 59)), local(2025, 3, 3, 3, 0));
    EXPECT_EQ(daily.nextAfter(local(2025, 3, 3, 3, 0)), local(2025, 3, 4, 3, 0));
}

TEST(RestartScheduleNext, ChosenDaysOnly) {
    const ScopedTimeZone zone(ScopedTimeZone::utc);
    // 3 March 2025 is a Monday.
    struct Case { std::set<int> days; QDateTime moment; QDateTime expected; };
    const Case cases[] = {
        {{1}, local(2025, 3, 3, 4, 0), local(2025, 3, 10, 3, 0)},   // after Monday's run: the next Monday (i = 7)
        {{1}, local(2025, 3, 3, 2, 0), local(2025, 3, 3, 3, 0)},
        {{6, 7}, local(2025, 3, 3, 2, 0), local(2025, 3, 8, 3, 0)},
        {{3, 5}, local(2025, 3, 5, 3, 0), local(2025, 3, 7, 3, 0)},
        {{9}, local(2025, 3, 3, 4, 0), local(2025, 3, 4, 3, 0)},    // no real day: tomorrow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(RestartSchedule(QStringLiteral("03:00"), c.days).nextAfter(c.moment), c.expected);
    }
}

TEST(RestartScheduleNext, DaylightSavingKeepsTheWallClockTime) {
    const ScopedTimeZone zone(ScopedTimeZone::berlin);
    const RestartSchedule daily(QStringLiteral("03:00"));
    // Clocks go forward on 30 March 2025 and back on 26 October 2025.
    const QDateTime spring = daily.nextAfter(local(2025, 3, 29, 4, 0));
    EXPECT_EQ(spring.time(), QTime(3, 0));
    EXPECT_EQ(spring.date(), QDate(2025, 3, 30));
    EXPECT_EQ(spring.toUTC(), QDateTime(QDate(2025, 3, 30), QTime(1, 0), Qt::UTC));
    const QDateTime autumn = daily.nextAfter(local(2025, 10, 26, 4, 0));
    EXPECT_EQ(autumn.toUTC(), QDateTime(QDate(2025, 10, 27), QTime(2, 0), Qt::UTC));
    // A moment given in UTC is asked in local time.
    EXPECT_EQ(daily.nextAfter(QDateTime(QDate(2025, 7, 1), QTime(0, 30), Qt::UTC)).toUTC(),
              QDateTime(QDate(2025, 7, 1), QTime(1, 0), Qt::UTC));
}

TEST(RestartScheduleNext, ATimeTheClockSkipsRunsJustAfterTheChange) {
    const ScopedTimeZone zone(ScopedTimeZone::berlin);
    // On 30 March 2025 Berlin's clocks jump from 02:00 to 03:00.
    struct Case { const char* time; std::set<int> days; QDateTime moment; QDateTime utc; };
    const Case cases[] = {
        {"02:30", {}, local(2025, 3, 29, 23, 0), QDateTime(QDate(2025, 3, 30), QTime(1, 30), Qt::UTC)},
        {"02:00", {}, local(2025, 3, 30, 1, 59), QDateTime(QDate(2025, 3, 30), QTime(1, 0), Qt::UTC)},
        {"02:30", {7}, local(2025, 3, 24, 12, 0), QDateTime(QDate(2025, 3, 30), QTime(1, 30), Qt::UTC)},   // Sunday
        {"02:30", {}, local(2025, 3, 30, 4, 0), QDateTime(QDate(2025, 3, 31), QTime(0, 30), Qt::UTC)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time + (" from " + c.moment.toString(Qt::ISODate)).toStdString());
        const QDateTime next = RestartSchedule(QString::fromLatin1(c.time), c.days).nextAfter(c.moment);
        ASSERT_TRUE(next.isValid());
        EXPECT_EQ(next.toUTC(), c.utc);
    }
}

TEST(RestartScheduleTime, HourAndMinute) {
    struct Case { const char* time; int hour; int minute; };
    const Case cases[] = {{"03:00", 3, 0}, {"7:5", 7, 5}, {"bad", 0, 0}, {"9", 9, 0}, {"12:xx", 12, 0}, {":30", 0, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        const RestartSchedule s(QString::fromLatin1(c.time));
        EXPECT_EQ(s.hour(), c.hour);
        EXPECT_EQ(s.minute(), c.minute);
    }
    const ScopedTimeZone zone(ScopedTimeZone::utc);
    EXPECT_EQ(RestartSchedule(QStringLiteral("99:99")).nextAfter(local(2025, 3, 3, 1, 0)), local(2025, 3, 3, 23, 59));
}

TEST(RestartScheduleDays, LabelsAndWireForm) {
    struct Case { std::set<int> days; const char* label; QJsonArray wire; };
    const Case cases[] = {
        {{}, "Every day", {}},
        {{1, 2, 3, 4, 5, 6, 7}, "Every day", {}},
        {{1, 2, 3, 4, 5}, "Weekdays", {"mon", "tue", "wed", "thu", "fri"}},
        {{6, 7}, "Weekends", {"sat", "sun"}},
        {{1, 2, 3, 4}, "Mon, Tue, Wed, Thu", {"mon", "tue", "wed", "thu"}},
        {{5, 1, 3}, "Mon, Wed, Fri", {"mon", "wed", "fri"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const RestartSchedule s(QStringLiteral("03:00"), c.days, 60);
        EXPECT_EQ(s.daysLabel(), c.label);
        EXPECT_EQ(s.toJson().value("days"_L1).toArray(), c.wire);
    }
}

TEST(RestartScheduleJson, ReadsLenientlyExceptAMistypedTime) {
    const ScopedTimeZone zone(ScopedTimeZone::berlin);
    const RestartSchedule s = RestartSchedule::fromJson(json(R"({
        "time": "04:30", "days": ["MON", "Wed", "funday", 3, "sun"], "timezone_offset_minutes": -240,
        "next_at": "2025-03-05T03:30:00Z", "last_at": 12})"));
    EXPECT_EQ(s.time(), "04:30");
    EXPECT_EQ(s.days(), (std::set<int>{1, 3, 7}));
    EXPECT_EQ(s.timezoneOffsetMinutes(), -240);
    ASSERT_TRUE(s.nextAt().has_value());
    EXPECT_EQ(s.nextAt()->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(s.nextAt()->time(), QTime(4, 30));
    EXPECT_EQ(s.lastAt(), std::nullopt);
    EXPECT_EQ(s.toJson(), json(R"({"time": "04:30", "days": ["mon", "wed", "sun"], "timezone_offset_minutes": -240})"));

    const RestartSchedule bare = RestartSchedule::fromJson(json(R"({"days": "mon"})"));
    EXPECT_EQ(bare.time(), "03:00");
    EXPECT_TRUE(bare.daily());
    EXPECT_THROW(RestartSchedule::fromJson(json(R"({"time": 300})")), DecodingFault);
    EXPECT_THROW(RestartSchedule::fromJson(json(R"({"time": null})")), DecodingFault);
}

TEST(RestartScheduleJson, WithoutAnOffsetTheClientsCurrentOneIsWritten) {
    const ScopedTimeZone zone(ScopedTimeZone::berlin);
    TestClock clock;
    clock.setNow(QDateTime(QDate(2025, 7, 1), QTime(12, 0), Qt::UTC));   // summer time: UTC+2
    const RestartSchedule s = RestartSchedule::fromJson(json(R"({"time": "03:00"})"));
    EXPECT_EQ(s.toJson().value("timezone_offset_minutes"_L1).toInt(), 120);
}

TEST(DateOfBirthAge, CompletedYears) {
    struct Case { QDate birth; QDate today; int age; };
    const Case cases[] = {
        {QDate(2012, 2, 29), QDate(2025, 2, 28), 12},
        {QDate(2012, 2, 29), QDate(2025, 3, 1), 13},
        {QDate(2000, 6, 15), QDate(2025, 6, 15), 25},
        {QDate(2000, 6, 15), QDate(2025, 6, 14), 24},
        {QDate(2000, 6, 15), QDate(2025, 5, 20), 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(DateOfBirth::age(c.birth, c.today), c.age);
    }
}

TEST(DateOfBirthAge, OldEnoughFromTheThirteenthBirthday) {
    const ScopedTimeZone zone(ScopedTimeZone::utc);
    TestClock clock;   // 1 March 2025
    EXPECT_TRUE(DateOfBirth::oldEnough(QDate(2012, 3, 1)));
    EXPECT_FALSE(DateOfBirth::oldEnough(QDate(2012, 3, 2)));
}

TEST(DateOfBirthText, WireAndLabel) {
    EXPECT_EQ(DateOfBirth::wire(QDate(987, 1, 5)), "0987-01-05");
    EXPECT_EQ(DateOfBirth::wire(QDate(2001, 1, 5)), "2001-01-05");
    EXPECT_EQ(DateOfBirth::label(QDate(1990, 3, 7)), "7 March 1990");
    EXPECT_EQ(DateOfBirth::label(QDate(2024, 12, 31)), "31 December 2024");
}
