#include "util/fmt.h"

#include "support/test_clock.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <limits>

TEST(FmtPrice, TwoDecimalsNoGrouping) {
    struct Case { double amount; const char* expected; };
    const Case cases[] = {
        {0, "$0.00"},     {9.99, "$9.99"},       {12.5, "$12.50"},   {1234.5, "$1234.50"},
        {-2.5, "$-2.50"}, {0.125, "$0.13"},      {2.675, "$2.67"},   // 2.675 is 2.67499… in binary
        {1e7, "$10000000.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Fmt::price(c.amount), c.expected);
    }
}

TEST(FmtEdges, NoNumberOrInfinityShowsAsZeroAndZeroHasNoSign) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* name; QString text; const char* expected; };
    const Case cases[] = {
        {"price -0.001", Fmt::price(-0.001), "$0.00"},
        {"price -0.0", Fmt::price(-0.0), "$0.00"},
        {"price -0.005", Fmt::price(-0.005), "$-0.01"},
        {"price NaN", Fmt::price(nan), "$0.00"},
        {"price -inf", Fmt::price(-inf), "$0.00"},
        {"percent NaN", Fmt::percent(nan), "0%"},
        {"percent inf", Fmt::percent(inf), "0%"},
        {"percent -0.001", Fmt::percent(-0.001), "0%"},
        {"storage NaN", Fmt::storageSpaced(nan, 8), "0 / 8 GB"},
        {"storage inf", Fmt::storageSpaced(inf, 8), "0 / 8 GB"},
        {"storage -0.001", Fmt::storageSpaced(-0.001, 8), "0 / 8 GB"},
        {"storage -0.05", Fmt::storageSpaced(-0.05, 8), "-0.05 / 8 GB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.expected);
    }
    // Too large to scale for rounding, so written whole: all 309 digits, never "inf".
    const QString huge = Fmt::storageSpaced(1e308, 8);
    EXPECT_TRUE(huge.startsWith(QStringLiteral("10000000000000000"))) << huge.toStdString();
    EXPECT_TRUE(huge.endsWith(QStringLiteral(" / 8 GB"))) << huge.toStdString();
    EXPECT_EQ(huge.indexOf(QLatin1Char(' ')), 309);
}

TEST(FmtPercent, RoundsHalfAwayFromZero) {
    struct Case { double fraction; const char* expected; };
    const Case cases[] = {{0.456, "46%"}, {0.005, "1%"}, {1.0, "100%"}, {1.5, "150%"}, {-0.005, "-1%"}, {0, "0%"},
                          {1e300, "9223372036854775807%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Fmt::percent(c.fraction), c.expected);
    }
}

TEST(FmtCalendar, DatesAndClockReadTheFieldsAsGiven) {
    const QDateTime utc(QDate(2026, 3, 7), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(Fmt::date(utc), "Mar 7");
    EXPECT_EQ(Fmt::dateLong(utc), "Mar 7, 2026");
    EXPECT_EQ(Fmt::date(QDateTime(QDate(2026, 12, 25), QTime(0, 0), Qt::UTC)), "Dec 25");

    struct Case { QTime time; const char* expected; };
    const Case cases[] = {{QTime(0, 0), "12:00 AM"}, {QTime(12, 0), "12:00 PM"}, {QTime(13, 7), "1:07 PM"},
                          {QTime(11, 59), "11:59 AM"}, {QTime(21, 5), "9:05 PM"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Fmt::clock(QDateTime(QDate(2026, 1, 1), c.time, Qt::UTC)), c.expected);
    }
    EXPECT_EQ(Fmt::date(QDateTime()), "");
    EXPECT_EQ(Fmt::clock(QDateTime()), "");
}

TEST(FmtSince, AgesFromTheClock) {
    TestClock clock;
    const QDateTime now = clock.now().toUTC();   // UTC fields: the long date is the same in every zone
    struct Case { qint64 agoSeconds; const char* expected; };
    const qint64 minute = 60, hour = 3600, day = 86400;
    const Case cases[] = {
        {59, "just now"},
        {minute, "1m ago"},
        {hour - 1, "59m ago"},
        {hour, "1h ago"},
        {day - minute, "23h ago"},
        {day, "1d ago"},
        {6 * day + 23 * hour, "6d ago"},
        {7 * day, "Feb 22, 2025"},
        {-5 * minute, "just now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.agoSeconds);
        EXPECT_EQ(Fmt::since(now.addSecs(-c.agoSeconds)), c.expected);
    }
    // Far-apart dates must not overflow.
    EXPECT_EQ(Fmt::since(QDateTime(QDate(-4000, 1, 1), QTime(0, 0), Qt::UTC)), "Jan 1, -4000");
}

TEST(FmtBytes, UnitIsChosenBeforeRounding) {
    struct Case { qint64 count; const char* expected; };
    const Case cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1'048'064, "1024 KB"},
        {1'048'576, "1 MB"},
        {1'572'864, "1.5 MB"},
        {1'073'741'823, "1024 MB"},
        {1'073'741'824, "1 GB"},
        {5'476'083'302, "5.1 GB"},
        {std::numeric_limits<qint64>::max(), "8589934592 GB"},
        {-5, "-5 B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Fmt::bytes(c.count), c.expected);
    }
}

TEST(FmtStorage, UpToTwoDecimals) {
    struct Case { double used; qint64 total; const char* expected; };
    const Case cases[] = {{12.0, 64, "12 / 64 GB"}, {12.5, 64, "12.5 / 64 GB"}, {12.25, 64, "12.25 / 64 GB"},
                          {2.999, 8, "3 / 8 GB"},   {0.004, 8, "0 / 8 GB"},     {7.1, 8, "7.1 / 8 GB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Fmt::storageSpaced(c.used, c.total), c.expected);
    }
}
