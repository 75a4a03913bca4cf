/*
 * Pins how device shares, ownership transfers and the carry choices of a transfer are read from
 * wire texts, written back as JSON and worded for the user. The expiry tests set a TestClock,
 * because isExpired, daysLeft and countdown take no time argument and read the current time
 * themselves. Tests that turn an instant into local time fix the zone to Berlin, so their expected
 * hours hold on any machine. The carry tests follow a value through fromJson, toJson and copyWith,
 * where an end for sharing back is either a number of days or a date.
 */
#include "models/device_share.h"
#include "models/ownership_transfer.h"

#include "support/json_text.h"
#include "support/scoped_time_zone.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Both types parse the same texts, which shows where they differ: "accepted" is an ownership
// status but falls to pending for a share. Matching is by exact case, so "Active" is pending too,
// and of the two spellings of cancelled neither means anything to a share.
TEST(SharingStatuses, ExactWireTextsElsePending) {
    struct Case { const char* text; ShareStatus share; OwnershipStatus ownership; };
    const Case cases[] = {
        {"active", ShareStatus::active, OwnershipStatus::pending},
        {"expired", ShareStatus::expired, OwnershipStatus::expired},
        {"revoked", ShareStatus::revoked, OwnershipStatus::pending},
        {"declined", ShareStatus::declined, OwnershipStatus::declined},
        {"left", ShareStatus::left, OwnershipStatus::pending},
        {"accepted", ShareStatus::pending, OwnershipStatus::accepted},
        {"cancelled", ShareStatus::pending, OwnershipStatus::cancelled},
        {"canceled", ShareStatus::pending, OwnershipStatus::cancelled},
        {"CANCELED", ShareStatus::pending, OwnershipStatus::pending},
        {"Active", ShareStatus::pending, OwnershipStatus::pending},
        {"", ShareStatus::pending, OwnershipStatus::pending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ShareStatus::parse(QString::fromUtf8(c.text)), c.share);
        EXPECT_EQ(OwnershipStatus::parse(QString::fromUtf8(c.text)), c.ownership);
    }
    EXPECT_EQ(ShareStatus(ShareStatus::pending).label(), "Invited");
    EXPECT_EQ(ShareStatus(ShareStatus::revoked).label(), "Removed");
    EXPECT_EQ(OwnershipStatus(OwnershipStatus::accepted).label(), "Handed over");
}

TEST(SharingNames, Who) {
    // The account number wins over the email when both are set, and is written in groups of four
    // digits.
    EXPECT_EQ((DeviceShare{.email = u"a@x.io"_s, .accountNumber = 492912345678}).who(), "4929 1234 5678");
    EXPECT_EQ((DeviceShare{.email = u"a@x.io"_s}).who(), "a@x.io");
    EXPECT_EQ((OwnershipTransfer{.toEmail = u"b@x.io"_s, .toAccountNumber = 492912345678}).toWho(), "4929 1234 5678");
    EXPECT_EQ((OwnershipTransfer{.toEmail = u"b@x.io"_s}).toWho(), "b@x.io");
}

// The day count rounds hours to the nearest day with halves going up: 35 h / 24 is 1.46 and gives
// 1, 36 h is 1.5 and gives 2, 60 h is 2.5 and gives 3. The countdown does not simply print that
// number: below 24 hours it says "Expires today", even from 12 hours on, where daysLeft is already
// 1.
TEST(OwnershipTransferCountdown, WholeHoursRoundedToDays) {
    TestClock clock;
    struct Case { const char* name; std::chrono::minutes in; bool expired; int days; const char* countdown; };
    const Case cases[] = {
        {"lapsed an hour ago", -60min, true, 0, "Expired"},
        {"lapses now", 0min, true, 0, "Expired"},
        {"one minute left", 1min, false, 0, "Expires today"},
        {"11 hours", 11h, false, 0, "Expires today"},
        {"12 hours", 12h, false, 1, "Expires today"},
        {"23 hours 59 minutes", 23h + 59min, false, 1, "Expires today"},
        {"24 hours", 24h, false, 1, "1 day left"},
        {"35 hours 59 minutes", 35h + 59min, false, 1, "1 day left"},
        {"36 hours", 36h, false, 2, "2 days left"},
        {"60 hours", 60h, false, 3, "3 days left"},
        {"7 days", 168h, false, 7, "7 days left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The test clock stands still between these calls, so the 0 min case lands exactly on the
        // expiry, and that instant already counts as expired.
        const OwnershipTransfer transfer{.expiresAt = clock.now().addSecs(std::chrono::seconds(c.in).count())};
        EXPECT_EQ(transfer.isExpired(), c.expired);
        EXPECT_EQ(transfer.daysLeft(), c.days);
        EXPECT_EQ(transfer.countdown(), QString::fromUtf8(c.countdown));
    }
    // Without an expiry date there is nothing to count: not expired, no number of days rather than
    // 0, and an empty countdown.
    const OwnershipTransfer open{};
    EXPECT_FALSE(open.isExpired());
    EXPECT_EQ(open.daysLeft(), std::nullopt);
    EXPECT_EQ(open.countdown(), "");
}

TEST(OwnershipTransferCountdown, FollowsTheClock) {
    TestClock clock;
    // 50 h / 24 is 2.08, so 2 days. After 27 h there are 23 h left, which is today, and after 23 h
    // more exactly none. The same object gives all three texts, so nothing is worked out once and
    // kept.
    const OwnershipTransfer transfer{.expiresAt = clock.now().addSecs(50 * 3600)};
    EXPECT_EQ(transfer.countdown(), "2 days left");
    clock.advance(27h);
    EXPECT_EQ(transfer.countdown(), "Expires today");
    clock.advance(23h);
    EXPECT_EQ(transfer.countdown(), "Expired");
}

TEST(OwnershipTransferSummary, LeavesOutEmptyParts) {
    // The order is plan, Android version, region, whatever order the fields are declared in, and
    // the separator stands only between parts that have text.
    EXPECT_EQ((OwnershipTransfer{.plan = u"Pro"_s, .region = u"Frankfurt"_s, .androidVersion = u"Android 14"_s}).summary(),
              "Pro · Android 14 · Frankfurt");
    EXPECT_EQ((OwnershipTransfer{.region = u"Frankfurt"_s}).summary(), "Frankfurt");
    EXPECT_EQ(OwnershipTransfer{}.summary(), "");
}

TEST(TransferCarryJson, ReadsOnlyTheJsonTrueAndTimesThatParse) {
    // Berlin is one hour ahead of UTC on 8 March, before summer time starts, so 12:00Z must come
    // out as 13:00 local.
    ScopedTimeZone zone(ScopedTimeZone::berlin);
    // A value that is not an object gives no carry at all, unlike an object with unusable fields,
    // which is still read.
    EXPECT_EQ(TransferCarry::fromJson(QJsonValue(u"carry"_s)), std::nullopt);
    EXPECT_EQ(TransferCarry::fromJson(QJsonValue()), std::nullopt);

    // The text "true" and the number 1 do not switch a flag on. The days are cut to a whole
    // number, not rounded, so 7.9 gives 7.
    const auto carry = TransferCarry::fromJson(json(R"({"proxy": "true", "shares": true, "share_back": true,
        "restart_schedule": 1, "settings": true, "share_back_expires_in_days": 7.9,
        "share_back_until": "2025-03-08T12:00:00Z"})"));
    ASSERT_TRUE(carry.has_value());
    EXPECT_FALSE(carry->proxy);
    EXPECT_TRUE(carry->shares);
    EXPECT_TRUE(carry->shareBack);
    EXPECT_FALSE(carry->restartSchedule);
    EXPECT_TRUE(carry->settings);
    EXPECT_EQ(carry->shareBackDays, 7);
    ASSERT_TRUE(carry->shareBackUntil.has_value());
    EXPECT_EQ(carry->shareBackUntil->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(carry->shareBackUntil->time(), QTime(13, 0));

    // Days sent as text and a date that does not parse are each dropped on their own, without
    // losing the rest.
    const auto odd = TransferCarry::fromJson(json(R"({"share_back_expires_in_days": "7", "share_back_until": "soon"})"));
    EXPECT_EQ(odd->shareBackDays, std::nullopt);
    EXPECT_EQ(odd->shareBackUntil, std::nullopt);
}

// An end whose UTC year has five digits would be written back as an empty text.
TEST(TransferCarryJson, AnEndItCouldNotWriteBackIsNotTaken) {
    struct Case { const char* until; bool taken; };
    // Each pair lies on either side of a year limit once moved to UTC. 22:30 at -01:00 is 23:30 on
    // the last day of 9999, while 23:30 is 00:30 in the year 10000. 00:30 at +01:00 falls on the
    // day before year 1 begins, while 01:30 is 00:30 on its first day.
    const Case cases[] = {
        {"9999-12-31T22:30:00-01:00", true},
        {"9999-12-31T23:30:00-01:00", false},
        {"0001-01-01T00:30:00+01:00", false},
        {"0001-01-01T01:30:00+01:00", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.until);
        const auto carry =
            TransferCarry::fromJson(QJsonObject{{"share_back"_L1, true}, {"share_back_until"_L1, QString::fromUtf8(c.until)}});
        EXPECT_EQ(carry->shareBackUntil.has_value(), c.taken);
        if (c.taken) {
            // Whatever is taken must survive being written and read again unchanged.
            EXPECT_EQ(TransferCarry::fromJson(carry->toJson()), carry);
        }
    }
}

TEST(TransferCarryJson, WritesAnEndOnlyWithShareBack) {
    ScopedTimeZone zone(ScopedTimeZone::berlin);
    const QDateTime until(QDate(2025, 3, 8), QTime(13, 0));   // local, 12:00 UTC
    // QJsonObject::value gives Undefined for a missing key, so comparing with it tells a key left
    // out from one written as null.
    const QJsonValue absent(QJsonValue::Undefined);
    const auto expectWritten = [&](const char* name, const TransferCarry& carry, const QJsonValue& end,
                                   const QJsonValue& days) {
        SCOPED_TRACE(name);
        const QJsonObject o = carry.toJson();
        EXPECT_EQ(o.value("proxy"_L1), carry.proxy);
        EXPECT_EQ(o.value("share_back"_L1), carry.shareBack);
        EXPECT_EQ(o.value("settings"_L1), false);
        EXPECT_EQ(o.value("share_back_until"_L1), end);
        EXPECT_EQ(o.value("share_back_expires_in_days"_L1), days);
        // The five flags are written even when false, and each end adds one key. The size catches
        // a key that the lines above do not name.
        EXPECT_EQ(o.size(), 5 + !end.isUndefined() + !days.isUndefined());
    };
    // With both ends set the date is written and the days are dropped, so a reader gets a single
    // end.
    expectWritten("both ends", {.shareBack = true, .shareBackDays = 7, .shareBackUntil = until},
                  u"2025-03-08T12:00:00.000Z"_s, absent);
    expectWritten("days", {.shareBack = true, .shareBackDays = 7}, absent, 7);
    expectWritten("no end", {.shareBack = true}, absent, absent);
    // Ends without share back mean nothing and are left out, although the object still holds them.
    expectWritten("no share back", {.proxy = true, .shareBackDays = 7, .shareBackUntil = until}, absent, absent);

    // Only one end is set here, since a carry with both would come back without its days and not
    // compare equal.
    const TransferCarry written{.shares = true, .shareBack = true, .shareBackUntil = until};
    EXPECT_EQ(TransferCarry::fromJson(written.toJson()), written);
}

TEST(TransferCarryCopy, OneEndClearsTheOther) {
    const QDateTime until(QDate(2025, 3, 8), QTime(13, 0));
    const QDateTime later(QDate(2025, 4, 1), QTime(9, 0));
    const TransferCarry withDays{.proxy = true, .shareBack = true, .shareBackDays = 7};
    const TransferCarry withUntil{.shareBack = true, .shareBackUntil = until};
    // A field left out of Changes keeps the old value, which is why {.proxy = false} differs from
    // {}. Setting one end clears the other, so setting both leaves neither, and noEndDate clears
    // the end even when days come with it.
    struct Case { const char* name; TransferCarry from; TransferCarry::Changes changes; TransferCarry expected; };
    const Case cases[] = {
        {"nothing changes", withDays, {}, withDays},
        {"a flag", withDays, {.proxy = false}, {.shareBack = true, .shareBackDays = 7}},
        {"days replace the date", withUntil, {.shareBackDays = 3}, {.shareBack = true, .shareBackDays = 3}},
        {"a date replaces the days", withDays, {.shareBackUntil = later},
         {.proxy = true, .shareBack = true, .shareBackUntil = later}},
        {"both clear both", withDays, {.shareBackDays = 3, .shareBackUntil = later}, {.proxy = true, .shareBack = true}},
        {"no end date", withUntil, {.shareBackDays = 3, .noEndDate = true}, {.shareBack = true}},
        {"the date stays", withUntil, {.settings = true}, {.shareBack = true, .settings = true, .shareBackUntil = until}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.from.copyWith(c.changes), c.expected);
    }
}
