/*
 * Checks the sheet that sets a phone's scheduled restart, from its labels to the requests it
 * sends. The label tests call static functions with fixed times. The sheet tests open it over the
 * pane with the clock and the time zone pinned, change the switch, days or time, and save. A
 * schedule that is on goes out as a PUT with days, a 24-hour time and the offset of the user's
 * clock, and one that is off as a DELETE. The stored schedule and the toast are then compared with
 * what was chosen.
 */
#include "settings_fixture.h"

#include "phones/restart_schedule_sheet.h"
#include "support/scoped_time_zone.h"
#include "state/stream_settings_area.h"
#include "support/test_clock.h"
#include "widgets/primary_button.h"
#include "widgets/time_wheel_sheet.h"

#include <QTest>

namespace {

using test::SettingsTest;
using namespace test;   // its helpers, whatever the files built beside it

// UTC+2 as POSIX writes it.
constexpr const char* plusTwo = "XXX-2";
// POSIX counts the hours west of UTC as positive, so the minus sign means east: this is UTC+1, an
// offset of 60 minutes.
constexpr const char* plusOne = "XXX-1";

TEST(RestartZoneLabel, WritesTheOffsetWithAMinusSign) {
    struct Case { int minutes; const char* text; };
    // Minutes appear only when the offset is not a whole hour: 330 is 5 hours and 30 minutes,
    // "UTC+5:30". For -570 the sign stands once, before the hours, and is the character U+2212,
    // not a hyphen.
    const Case cases[] = {{0, "UTC+0"}, {330, "UTC+5:30"}, {-300, "UTC\u22125"}, {-570, "UTC\u22129:30"}, {345, "UTC+5:45"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RestartScheduleSheet::zoneLabel(c.minutes), QString::fromUtf8(c.text));
    }
}

TEST(RestartWhenLabel, CountsCalendarDays) {
    const ScopedTimeZone zone(ScopedTimeZone::berlin);
    ClockFormat::setTwelveHour(false);
    // Saturday 1 March 2025, 23:50 in Berlin.
    const QDateTime now(QDate(2025, 3, 1), QTime(23, 50));
    struct Case { QDateTime at; const char* text; };
    // Dates decide, not elapsed hours: 03:30 on the same day lies over twenty hours back and is
    // still "today". Further than one day either way the weekday alone is given, for past and
    // future alike.
    const Case cases[] = {
        {QDateTime(QDate(2025, 3, 1), QTime(3, 30)), "today at 03:30"},
        {QDateTime(QDate(2025, 3, 2), QTime(0, 5)), "tomorrow at 00:05"},   // ten minutes on, another day
        {QDateTime(QDate(2025, 2, 28), QTime(3, 30)), "yesterday at 03:30"},
        {QDateTime(QDate(2025, 2, 19), QTime(3, 30)), "Wed at 03:30"},       // ten days back
        {QDateTime(QDate(2025, 3, 4), QTime(17, 0)), "Tue at 17:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RestartScheduleSheet::whenLabel(c.at, now), c.text);
    }
    ClockFormat::setTwelveHour(true);
    EXPECT_EQ(RestartScheduleSheet::whenLabel(cases[0].at, now), "today at 3:30 AM");
    // The format is static state that outlives this test, so the override is taken off again.
    ClockFormat::setTwelveHour(std::nullopt);
}

class RestartSheetTest : public SettingsTest {
protected:
    RestartScheduleSheet* openSheet(const QString& id) {
        detach(showRestartScheduleSheet(pane(), id), "test");
        EXPECT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
        drainEvents();
        return sheet();
    }
    RestartScheduleSheet* sheet() const { return shown<RestartScheduleSheet>(); }
    // Searches inside the sheet alone, so the page under it cannot supply a control of the same
    // name. The sheet must be open.
    QWidget* inSheet(const QString& name) const { return findNamed(*sheet(), name); }
    void tapDay(const char* day) { click(inSheet(QString::fromLatin1(day))); }
    bool sheetShows(const QString& text) const {
        for (auto* shownText : sheet()->findChildren<StyledText*>())
            if (shownText->isVisible() && shownText->text() == text) return true;
        return false;
    }
    // Waits for the sheet to close, so it suits saves the service accepts. A refused save leaves
    // the sheet open, and that test clicks the button itself.
    void save() {
        click(sheet()->saveButton());
        ASSERT_TRUE(waitUntil([&] { return !sheet(); }));
    }

    // The clock at Saturday 1 March 2025 noon UTC, the zone pinned.
    TestClock clock;
    // Noon UTC reads 14:00 in this zone, and a schedule saved from the sheet carries 120 minutes.
    ScopedTimeZone zone{plusTwo};
};

TEST_F(RestartSheetTest, APhoneWithoutOneStartsOffAndTurnsOnAtHalfPastThreeDaily) {
    RestartScheduleSheet* s = openSheet(work);
    EXPECT_FALSE(s->isOn());
    EXPECT_EQ(s->saveButton()->label(), "Done");
    EXPECT_TRUE(s->saveButton()->isEnabled());
    click(sheet()->onSwitch());
    EXPECT_TRUE(s->isOn());
    EXPECT_EQ(s->saveButton()->label(), "Save");
    EXPECT_TRUE(rowLabels(*s).contains("Time"));
    // Days are numbered from Monday as 1 to Sunday as 7.
    EXPECT_EQ(s->lit(), std::set<int>({1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(sheetShows("Every day"));
    // 14:00 on the phone's clock: the next 3:30 is tomorrow's.
    EXPECT_TRUE(sheetShows("Next restart tomorrow at 3:30 AM"));
    EXPECT_TRUE(sheetShows(QStringLiteral("On your clock (UTC+2). A phone that is off at the time stays off.")));
    // Nothing has been saved yet, so there is no earlier offset to warn about, although our clock
    // is not on UTC+0.
    EXPECT_FALSE(sheetShows(QStringLiteral("Saved on UTC+0; your clock is now UTC+2. Save to move it to your clock.")));
}

TEST_F(RestartSheetTest, UntickingTheWeekendSavesWeekdays) {
    openSheet(work);
    click(sheet()->onSwitch());
    tapDay("Saturday");
    tapDay("Sunday");
    EXPECT_TRUE(sheetShows("Weekdays"));
    // The default of true makes a day that reports no selected state fail too: an unticked day has
    // to say so to a screen reader.
    EXPECT_FALSE(qobject_cast<PressScale*>(inSheet("Sunday"))->accessibleNode().selected.value_or(true));
    save();
    const QList<QJsonObject> sent = bodies("PUT", path(work, "/restart-schedule"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]["days"].toArray(), QJsonArray({"mon", "tue", "wed", "thu", "fri"}));
    // The request keeps the 24-hour form whatever the screen shows; the toast for the same time
    // says 3:30 AM.
    EXPECT_EQ(sent[0]["time"].toString(), "03:30");
    EXPECT_EQ(sent[0]["timezone_offset_minutes"].toInt(), 120);
    EXPECT_EQ(toastText(), "Restarts weekdays at 3:30 AM");
}

TEST_F(RestartSheetTest, UntickingOneDayNamesTheOthersAndTheToastLowersThem) {
    openSheet(work);
    click(sheet()->onSwitch());
    tapDay("Saturday");
    EXPECT_TRUE(sheetShows("Mon, Tue, Wed, Thu, Fri, Sun"));
    save();
    EXPECT_EQ(toastText(), "Restarts mon, tue, wed, thu, fri, sun at 3:30 AM");
}

TEST_F(RestartSheetTest, TickingTheLastMissingDayStoresEveryDay) {
    openSheet(shop);   // Monday and Thursday
    EXPECT_EQ(sheet()->lit(), std::set<int>({1, 4}));
    for (const char* day : {"Tuesday", "Wednesday", "Friday", "Saturday", "Sunday"}) tapDay(day);
    EXPECT_TRUE(sheetShows("Every day"));
    save();
    const QList<QJsonObject> sent = bodies("PUT", path(shop, "/restart-schedule"));
    ASSERT_EQ(sent.size(), 1);
    // Every day is sent as an empty list, not as seven names.
    EXPECT_EQ(sent[0]["days"].toArray(), QJsonArray());
    EXPECT_EQ(toastText(), "Restarts every day at 4:30 AM");
}

TEST_F(RestartSheetTest, NoDayLeftBlocksSavingUntilTheSwitchIsOff) {
    openSheet(shop);
    tapDay("Monday");
    tapDay("Thursday");
    EXPECT_TRUE(sheet()->noDays());
    EXPECT_TRUE(sheetShows("Pick at least one day."));
    for (auto* line : sheet()->findChildren<StyledText*>())
        EXPECT_FALSE(line->isVisible() && line->text().startsWith("Next restart")) << line->text().toStdString();
    EXPECT_FALSE(sheet()->saveButton()->isEnabled());
    click(sheet()->onSwitch());
    EXPECT_EQ(sheet()->saveButton()->label(), "Turn off");
    EXPECT_TRUE(sheet()->saveButton()->isEnabled());
    save();
    EXPECT_EQ(requestsTo("DELETE", path(shop, "/restart-schedule")), 1);
    EXPECT_EQ(toastText(), "Scheduled restart is off");
}

TEST_F(RestartSheetTest, DoneOnAPhoneWithoutOneStillClearsItAtTheService) {
    RestartScheduleSheet* s = openSheet(work);
    ASSERT_EQ(s->saveButton()->label(), "Done");
    ASSERT_TRUE(s->saveButton()->isEnabled());
    save();
    // The DELETE goes out although the app knows of no schedule, so one that the app has not seen
    // is cleared as well.
    EXPECT_EQ(requestsTo("DELETE", path(work, "/restart-schedule")), 1);
    EXPECT_EQ(toastText(), "Scheduled restart is off");
}

TEST_F(RestartSheetTest, AScheduleSavedOnAnotherClockIsMovedToOursBySaving) {
    {
        // The offset is taken from the clock at the time of saving, here 60. Leaving the block
        // brings back UTC+2, and the difference between the two is what the sheet warns about.
        const ScopedTimeZone earlier(plusOne);
        run(state.streamSettings().setRestartSchedule(work, RestartSchedule(QStringLiteral("05:00"), {1, 4})));
        ASSERT_EQ(state.phones().device(work).restartSchedule->timezoneOffsetMinutes(), 60);
    }
    openSheet(work);
    const QString warning = QStringLiteral("Saved on UTC+1; your clock is now UTC+2. Save to move it to your clock.");
    EXPECT_TRUE(sheetShows(warning));
    save();
    const QList<QJsonObject> sent = bodies("PUT", path(work, "/restart-schedule"));
    // The first PUT is the one that set up the old schedule; the second comes from the sheet.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1]["timezone_offset_minutes"].toInt(), 120);
    EXPECT_EQ(sent[1]["days"].toArray(), QJsonArray({"mon", "thu"}));
    openSheet(work);
    EXPECT_FALSE(sheetShows(warning));
}

TEST_F(RestartSheetTest, ALastRunIsShownAsTheServiceKeptIt) {
    // The run was at 04:30 on a UTC+0 clock; read on ours (UTC+2) at noon the next day.
    const auto& schedule = state.phones().device(shop).restartSchedule;
    ASSERT_TRUE(schedule && schedule->lastAt());
    const QDateTime ran = schedule->lastAt()->toLocalTime();
    ASSERT_EQ(ran.time(), QTime(6, 30));
    clock.setNow(QDateTime(ran.date().addDays(1), QTime(12, 0)));
    openSheet(shop);
    EXPECT_TRUE(sheetShows("Last restart yesterday at 6:30 AM"));
}

TEST_F(RestartSheetTest, ARefusedSaveKeepsTheSheetAndTheChoices) {
    openSheet(work);
    click(sheet()->onSwitch());
    tapDay("Saturday");
    standin().script("PUT", path(work, "/restart-schedule"), QJsonArray{refusal(422, "invalid_value", "\"time\" is HH:MM.")});
    click(sheet()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Couldn't save: \"time\" is HH:MM."; }));
    ASSERT_TRUE(sheet());
    EXPECT_TRUE(sheet()->isOn());
    // Saturday, day 6, is still unticked: the refusal has not reset the choices.
    EXPECT_EQ(sheet()->lit(), std::set<int>({1, 2, 3, 4, 5, 7}));
    EXPECT_TRUE(sheet()->saveButton()->isEnabled());
    EXPECT_FALSE(state.phones().device(work).restartSchedule);
}

TEST_F(RestartSheetTest, TheTimeComesFromTheWheel) {
    openSheet(work);
    click(sheet()->onSwitch());
    tap(rowNamed(*sheet(), "Time"));
    ASSERT_TRUE(waitUntil([&] { return shown<TimeWheelSheet>() != nullptr; }));
    // Slots are half hours from midnight: 03:30 is 210 minutes, slot 7. Two steps down reach slot
    // 9, 270 minutes or 04:30.
    EXPECT_EQ(shown<TimeWheelSheet>()->wheel()->slot(), 7);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    click(shown<TimeWheelSheet>()->setButton());
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->working().time() == "04:30"; }));
    EXPECT_TRUE(sheetShows("Next restart tomorrow at 4:30 AM"));
}

}  // namespace
