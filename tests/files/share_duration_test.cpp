// How long a share lasts: the choices, what a request carries, the texts of an end, and the
// "How long?" sheet with its date and time pickers.

#include "sharing_fixture.h"

#include "models/transfer_carry.h"
#include "widgets/date_of_birth_picker.h"
#include "widgets/time_of_day_picker.h"

#include "support/test_clock.h"

using namespace test;
using namespace std::chrono_literals;

namespace {

// Gives a time on the wall clock of the process's time zone, so a test puts its ScopedTimeZone in
// place first: local(2026, 3, 7, 10, 0) is 09:00 UTC in Berlin but 10:00 UTC under the utc zone.
QDateTime local(int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime); }

}  // namespace

TEST(ShareEnd, NamesTheDayForTheNextThreeDaysAndTheDateAfterwards) {
    ScopedTimeZone zone(ScopedTimeZone::berlin);
    TestClock clock;
    clock.setNow(local(2026, 3, 7, 10, 0));
    struct Case {
        const char* what;
        std::optional<QDateTime> end;
        const char* expected;
    };
    // Seen from 7 March, 10:00: the same day and the next are named, 9 March gets its date with a
    // time, and from 10 March on, as for a past end, the date stands with its year and without a
    // time. The last row is 00:30 on 8 March in Berlin, so the day is taken after turning the end
    // into local time.
    const Case cases[] = {
        {"none", std::nullopt, "No end date"},
        {"later today", local(2026, 3, 7, 18, 0), "Until today, 6:00 PM"},
        {"tomorrow", local(2026, 3, 8, 14, 5), "Until tomorrow, 2:05 PM"},
        {"the day after", local(2026, 3, 9, 11, 0), "Until Mar 9, 11:00 AM"},
        {"the third day", local(2026, 3, 10, 9, 0), "Until Mar 10, 2026"},
        {"past", local(2026, 3, 6, 9, 0), "Until Mar 6, 2026"},
        {"given in another zone", QDateTime(QDate(2026, 3, 7), QTime(23, 30), Qt::UTC), "Until tomorrow, 12:30 AM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shareUntil(c.end), c.expected);
    }
}

TEST(ShareEnd, CountsCalendarDaysAcrossAShortNight) {
    // 30 March 2025 has 23 hours in Berlin: counted in 24-hour periods, its next day reads "today".
    ScopedTimeZone zone(ScopedTimeZone::berlin);
    TestClock clock;
    clock.setNow(local(2025, 3, 30, 9, 0));
    // shareEnd() gives the bare phrase; shareUntil() is the form that starts with "Until".
    EXPECT_EQ(shareEnd(local(2025, 3, 31, 10, 0)), "tomorrow, 10:00 AM");
    EXPECT_EQ(shareEnd(local(2025, 3, 30, 23, 0)), "today, 11:00 PM");
}

TEST(ShareDurationChoices, SpanLabelsAndDayOptions) {
    // The argument is a number of days. 7 become a week and 90 three months of 30 days each, while
    // 2 fill no larger unit and stay days.
    EXPECT_EQ(spanLabel(7), "1 week");
    EXPECT_EQ(spanLabel(2), "2 days");
    EXPECT_EQ(spanLabel(90), "3 months");
    QStringList labels;
    for (const ShareDuration& choice : ShareDuration::dayOptions()) labels << choice.label;
    EXPECT_EQ(labels, (QStringList{"1 day", "3 days", "1 week", "1 month", "3 months", "No end date"}));
    // Three more than the day options above; "12 hours", used further down, is one of them.
    EXPECT_EQ(ShareDuration::all().size(), 9);
}

TEST(ShareDurationChoices, ForSpanFollowsKeepsAccess) {
    ScopedTimeZone zone(ScopedTimeZone::utc);
    TestClock clock;
    clock.setNow(local(2026, 3, 7, 10, 0));
    TransferCarry days;
    days.shareBackDays = 30;
    TransferCarry until;
    until.shareBackUntil = local(2026, 3, 8, 9, 30);
    // The text starts with a space because it is added to the end of a sentence; with nothing to
    // say it is empty, so no stray space is left.
    EXPECT_EQ(forSpan(days), " for 1 month");
    EXPECT_EQ(forSpan(until), " until tomorrow, 9:30 AM");
    EXPECT_EQ(forSpan(TransferCarry{}), "");
    EXPECT_EQ(forSpan(std::nullopt), "");
}

TEST(ShareDurationChoices, WhatARequestCarries) {
    ScopedTimeZone zone(ScopedTimeZone::berlin);
    // Noon on the day before Berlin moves its clocks forward, so adding hours and adding calendar
    // days give different ends.
    const QDateTime from = local(2025, 3, 29, 12, 0);   // a month across the clock change
    const auto find = [](const char* label) {
        for (const ShareDuration& choice : ShareDuration::all())
            if (choice.label == QLatin1String(label)) return choice;
        return ShareDuration{};
    };
    // A month is 30 periods of 24 hours, not 30 calendar days: from noon on 29 March it ends at
    // 13:00 on 28 April, summer time.
    EXPECT_EQ(find("1 month").endFrom(from), from.addSecs(30 * 24 * 3600));
    // The pair is an end time and a number of days. "12 hours" fills the first, "3 months" the
    // second with 90, and "No end date" leaves both empty.
    EXPECT_EQ(find("12 hours").requestAt(from), std::make_pair(std::optional(from.addSecs(12 * 3600)), std::optional<int>()));
    EXPECT_EQ(find("3 months").requestAt(from), std::make_pair(std::optional<QDateTime>(), std::optional(90)));
    EXPECT_EQ(find("No end date").requestAt(from), std::make_pair(std::optional<QDateTime>(), std::optional<int>()));
    const ShareDuration custom = ShareDuration::until(from.addDays(2));
    // A custom end is a fixed moment: asked for a day later, it is still two days after `from` and
    // doesn't move along.
    EXPECT_EQ(custom.requestAt(from.addDays(1)).first, from.addDays(2));
}

TEST(TimeOfDayPickerParse, ReadsTypedTimesToTheMinute) {
    struct Case {
        const char* typed;
        QTime expected;
    };
    // A dot serves as well as a colon, and an hour alone needs am or pm: "9 pm" is read, "9" is
    // not. 12:05 AM is five past midnight. What can't be read gives an invalid QTime().
    const Case cases[] = {
        {"9:30", QTime(9, 30)},     {"9:30 pm", QTime(21, 30)}, {"12:05 AM", QTime(0, 5)},
        {"9 pm", QTime(21, 0)},     {"21.45", QTime(21, 45)},   {"9", QTime()},
        {"24:00", QTime()},         {"13:00 pm", QTime()},      {"9:61", QTime()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(TimeOfDayPicker::parse(c.typed), c.expected);
    }
}

// ---- The sheet and the pickers

class ShareDurationSheet : public SharingTest {};

TEST_F(ShareDurationSheet, WithoutHoursItListsTheDayChoicesAndTheCustomRow) {
    // Shared with the detached coroutine, which can outlive this function if an assertion ends the
    // test early.
    auto chosen = std::make_shared<std::optional<ShareDuration>>();
    // Captures nothing and takes what it needs as parameters: a coroutine's frame keeps copies of
    // its parameters, but not of the lambda it was started from.
    const auto pick = [](QWidget* at, std::shared_ptr<std::optional<ShareDuration>> out) -> QCoro::Task<> {
        *out = co_await pickShareDuration(at, false);
    };
    detach(pick(pane(), chosen), QStringLiteral("test"));
    ASSERT_TRUE(waitUntil([&] { return named("How long?") != nullptr; }));
    for (const char* label : {"1 day", "3 days", "1 week", "1 month", "3 months", "No end date", "Pick a date and time"})
        EXPECT_TRUE(showsText(label)) << label;
    // The `false` passed to the sheet leaves out the choices counted in hours.
    EXPECT_FALSE(showsText("3 hours"));
    EXPECT_TRUE(showsText("Counted from now."));
    tapText("1 month");
    ASSERT_TRUE(waitUntil([&] { return chosen->has_value(); }));
    EXPECT_EQ((*chosen)->days, 30);
}

TEST_F(ShareDurationSheet, ACustomEndSoonerThanAnHourIsRaisedToAnHourWithAToast) {
    // In UTC the typed time and the test clock can be compared as they stand.
    ScopedTimeZone zone(ScopedTimeZone::utc);
    TestClock clock;
    clock.setNow(QDateTime(QDate(2026, 3, 7), QTime(12, 0), Qt::UTC));
    auto chosen = std::make_shared<std::optional<QDateTime>>();
    const auto pick = [](QWidget* at, std::shared_ptr<std::optional<QDateTime>> out) -> QCoro::Task<> {
        *out = co_await pickShareEnd(at);
    };
    detach(pick(pane(), chosen), QStringLiteral("test"));
    DateOfBirthPicker* date = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (date = shown<DateOfBirthPicker>()) != nullptr; }));
    EXPECT_EQ(date->accessibleName(), "Shared until");
    EXPECT_EQ(date->current(), QDate(2026, 3, 8));   // a day from now
    // Day before month: this is 7 March, the test clock's today, which makes an end less than an
    // hour away possible.
    type(date->field(), "07/03/2026");
    key(Qt::Key_Return);
    TimeOfDayPicker* time = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (time = shown<TimeOfDayPicker>()) != nullptr; }));
    EXPECT_EQ(time->current(), QTime(14, 0));   // two hours from now
    type(time->field(), "12:20 PM");
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return chosen->has_value(); }));
    // 12:20 is 20 minutes after the clock's 12:00, so the end is raised to 13:00 and the toast
    // says why.
    EXPECT_EQ(**chosen, clock.now().addSecs(3600));
    EXPECT_EQ(toastText(), "A share lasts at least an hour");
}

TEST_F(ShareDurationSheet, DismissingThePickersGivesNothing) {
    // `chosen` is empty both before an answer and after a dismissal. This flag tells that the
    // coroutine has ended, so the check below isn't made too early.
    auto finished = std::make_shared<bool>(false);
    auto chosen = std::make_shared<std::optional<QDateTime>>();
    const auto pick = [](QWidget* at, std::shared_ptr<std::optional<QDateTime>> out, std::shared_ptr<bool> done) -> QCoro::Task<> {
        *out = co_await pickShareEnd(at);
        *done = true;
    };
    detach(pick(pane(), chosen, finished), QStringLiteral("test"));
    ASSERT_TRUE(waitUntil([&] { return shown<DateOfBirthPicker>() != nullptr; }));
    // Escape in the date picker ends the whole choice: no time is asked for afterwards.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return *finished; }));
    EXPECT_FALSE(chosen->has_value());
}

TEST_F(ShareDurationSheet, TheTimePickerStepsByMinuteAndHourFromTheKeyboard) {
    detach(pickTimeOfDay(pane(), QTime(23, 59), QStringLiteral("Shared until")), QStringLiteral("test"));
    TimeOfDayPicker* time = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (time = shown<TimeOfDayPicker>()) != nullptr; }));
    // The keys have to reach the text editor inside the field, as they would while someone is
    // typing there.
    time->field()->editor()->setFocus();
    struct Step {
        Qt::Key key;
        QTime expected;
    };
    // Each step starts from the result of the one before, beginning at 23:59. The arrows move a
    // minute and the page keys an hour; a time has no date, so an hour after 23:59 is 0:59.
    const Step steps[] = {
        {Qt::Key_Up, QTime(0, 0)},          // round midnight
        {Qt::Key_Down, QTime(23, 59)},
        {Qt::Key_PageDown, QTime(22, 59)},
        {Qt::Key_PageUp, QTime(23, 59)},
        {Qt::Key_PageUp, QTime(0, 59)},
    };
    for (const Step& step : steps) {
        key(step.key);
        EXPECT_EQ(time->current(), step.expected) << step.key;
    }
    // The field follows the steps in the 12-hour form: 0:59 reads 12:59 AM.
    EXPECT_EQ(time->field()->text(), "12:59 AM");
    type(time->field(), "half past");   // no time: the keys leave it alone
    key(Qt::Key_Up);
    EXPECT_EQ(time->field()->text(), "half past");
}
