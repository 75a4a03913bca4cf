#include "util/iso_time.h"

#include <gtest/gtest.h>

TEST(IsoTimeText, WritesMillisecondsWithZForUtcAndNoOffsetForLocalTimes) {
    struct Case {
        const char* what;
        QDateTime time;
        const char* expected;
    };
    const QDate day(2025, 3, 5);
    const Case cases[] = {
        {"UTC", QDateTime(day, QTime(14, 7, 9, 123), Qt::UTC), "2025-03-05T14:07:09.123Z"},
        {"UTC, whole second", QDateTime(day, QTime(14, 7, 9), Qt::UTC), "2025-03-05T14:07:09.000Z"},
        {"local", QDateTime(day, QTime(14, 7, 9, 5), Qt::LocalTime), "2025-03-05T14:07:09.005"},
        {"an offset, written as UTC", QDateTime(day, QTime(16, 7, 9, 123), Qt::OffsetFromUTC, 7200),
         "2025-03-05T14:07:09.123Z"},
        {"invalid", QDateTime(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isoTimeText(c.time), QString::fromLatin1(c.expected));
    }
}

TEST(IsoTimeText, ReadsBackAsTheSameInstant) {
    for (const QDateTime& time : {QDateTime(QDate(2026, 12, 16), QTime(11, 32, 0, 7), Qt::UTC),
                                  QDateTime(QDate(2026, 7, 1), QTime(23, 59, 59, 999), Qt::LocalTime)}) {
        const std::optional<QDateTime> back = parseIsoTime(isoTimeText(time));
        ASSERT_TRUE(back.has_value()) << isoTimeText(time).toStdString();
        EXPECT_EQ(back->toMSecsSinceEpoch(), time.toMSecsSinceEpoch());
    }
}
