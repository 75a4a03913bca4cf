#include "support/notification_settings_screen.h"

#include "settings_pages_fixture.h"

#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "widgets/section_label.h"
#include "state/subscriptions_area.h"
#include "util/clock_format.h"
#include "widgets/app_text_button.h"
#include "widgets/info_button.h"
#include "widgets/info_host.h"
#include "widgets/time_wheel_sheet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace test;

namespace {

class NotificationSettingsPage : public SettingsPageTest {
protected:
    void TearDown() override {
        // The clock form is static and outlives the fixture, so a test that forced the twelve-hour
        // form would pass it on to the next one. An empty optional takes the forced choice away.
        ClockFormat::setTwelveHour(std::nullopt);
        SettingsPageTest::TearDown();
    }
    // Googletest's ASSERT macros cannot be used in a function that returns a value, so a timeout
    // here is recorded as a failure while the page is still returned and the test goes on.
    NotificationSettingsScreen* openLoaded() {
        auto* page = open<NotificationSettingsScreen>();
        EXPECT_TRUE(waitUntil([&] { return !page->loading(); }, promptPatience));
        return page;
    }
    // The match is exact, case included, and gives null when nothing fits. Category switches are
    // named by label and channel, as in "Billing, push"; the single ones carry a plain name such
    // as "Quiet hours".
    static CategorySwitch* switchNamed(QWidget* page, const QString& name) {
        for (CategorySwitch* toggle : page->findChildren<CategorySwitch*>())
            if (toggle->accessibleNode().label == name) return toggle;
        return nullptr;
    }
    // Edits the settings through the shared state instead of through a switch, which also shows
    // that an open page follows changes it did not make itself.
    void change(const std::function<void(NotificationSettings&)>& edit) {
        const PreferencesArea::NotificationChange named = edit;
        run(state.preferences().updateNotificationSettings(named));
    }
};

}  // namespace

TEST(QuietTimes, StoredTimesAreReadLenientlyAndHeldToTheirRange) {
    struct Case {
        const char* stored;
        QTime read;
    };
    // Hour and minute are read apart: an unreadable hour becomes 22 and an unreadable or absent
    // minute becomes 0, so "x:15" gives 22:15 and "9:ab" gives 9:00. Numbers out of range go to
    // the nearest end, so "25:99" gives 23:59 and "-4:-1" gives 0:00.
    const Case cases[] = {
        {"25:99", QTime(23, 59)}, {"x", QTime(22, 0)},   {"7", QTime(7, 0)},     {"07:30", QTime(7, 30)},
        {"-4:-1", QTime(0, 0)},   {"9:ab", QTime(9, 0)}, {"", QTime(22, 0)},     {"x:15", QTime(22, 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(parseQuietTime(QString::fromLatin1(c.stored)), c.read);
    }
    // Hours are written with a leading zero, and the "07:30" case above shows that this form reads
    // back as the same time.
    EXPECT_EQ(quietTimeText(QTime(7, 30)), QStringLiteral("07:30"));
}

TEST_F(NotificationSettingsPage, AFreshAccountSendsEverythingButDeviceStatusByEmail) {
    signInAs(demoEmail);
    auto* page = openLoaded();
    for (NotificationCategory category : NotificationCategory::all) {
        SCOPED_TRACE(category.label().toStdString());
        CategorySwitch* push = switchNamed(page, category.label() + QStringLiteral(", push"));
        CategorySwitch* email = switchNamed(page, category.label() + QStringLiteral(", email"));
        ASSERT_TRUE(push && email);
        EXPECT_TRUE(push->value());
        // Push is expected on for each category; email is expected off for the device category and
        // on for the rest.
        EXPECT_EQ(email->value(), category != NotificationCategory::device);
        EXPECT_TRUE(push->changeable());
    }
    EXPECT_FALSE(switchNamed(page, QStringLiteral("Quiet hours"))->value());
    // With quiet hours off the rows for their times are absent, not merely greyed.
    EXPECT_FALSE(showsText(page, QStringLiteral("From")));
    EXPECT_TRUE(showsText(page, QStringLiteral("PUSH")));
    EXPECT_TRUE(showsText(page, QStringLiteral("EMAIL")));
    EXPECT_FALSE(showsText(page, QStringLiteral("Hidden renewals")));
}

TEST_F(NotificationSettingsPage, MasterPushOffFixesItsSwitchesWithoutChangingThem) {
    signInAs(demoEmail);
    auto* page = openLoaded();
    CategorySwitch* billing = switchNamed(page, QStringLiteral("Billing, push"));
    billing->activate();   // off before the channel goes
    // The first save is waited for before the master switch is touched, so the request counts
    // below stand for known steps.
    ASSERT_TRUE(answered("PATCH", notificationSettingsPath, 1));
    switchNamed(page, QStringLiteral("Push notifications"))->activate();
    ASSERT_TRUE(answered("PATCH", notificationSettingsPath, 2));
    drainEvents();
    for (NotificationCategory category : NotificationCategory::all) {
        CategorySwitch* push = switchNamed(page, category.label() + QStringLiteral(", push"));
        SCOPED_TRACE(category.label().toStdString());
        EXPECT_FALSE(push->changeable());
        EXPECT_FALSE(push->isEnabled());
        EXPECT_DOUBLE_EQ(push->shownOpacity(), CategorySwitch::inactiveOpacity);
        // Billing was switched off by hand and must still read off, while the others must still
        // read on: the master blocks the channel without overwriting the choices under it.
        EXPECT_EQ(push->value(), category != NotificationCategory::billing);
        EXPECT_TRUE(switchNamed(page, category.label() + QStringLiteral(", email"))->changeable());
    }
    // Quiet hours hold back pushes, so their switch is fixed along with the push column, whereas
    // the email switches above stay usable.
    CategorySwitch* quiet = switchNamed(page, QStringLiteral("Quiet hours"));
    EXPECT_FALSE(quiet->changeable());
    EXPECT_FALSE(quiet->isEnabled());
    EXPECT_DOUBLE_EQ(quiet->shownOpacity(), CategorySwitch::inactiveOpacity);
    EXPECT_FALSE(quiet->value());
    // Activating a fixed switch must do nothing. Events are drained first so that a wrongly sent
    // save would be counted; the total has to stay at the two sent so far.
    quiet->activate();
    billing->activate();
    drainEvents();
    EXPECT_EQ(requestsOf("PATCH", notificationSettingsPath).size(), 2);

    switchNamed(page, QStringLiteral("Push notifications"))->activate();
    ASSERT_TRUE(answered("PATCH", notificationSettingsPath, 3));
    drainEvents();
    EXPECT_TRUE(billing->changeable());
    // Turning the master back on brings back each earlier choice: billing is still off and device
    // status is still on, so nothing was reset to a common value.
    EXPECT_FALSE(billing->value());
    EXPECT_TRUE(switchNamed(page, QStringLiteral("Device status, push"))->value());
    EXPECT_TRUE(quiet->changeable());
    EXPECT_DOUBLE_EQ(quiet->shownOpacity(), 1.0);
    EXPECT_FALSE(quiet->value());
}

TEST_F(NotificationSettingsPage, TheChannelTitlesSitOverTheirColumnsInTheSectionHeading) {
    signInAs(demoEmail);
    auto* page = openLoaded();
    SectionLabel* heading = nullptr;
    // Letter case is ignored because the heading may show its text in another case than it was
    // given.
    for (SectionLabel* label : page->findChildren<SectionLabel*>())
        if (label->shownText().compare(QStringLiteral("What to send"), Qt::CaseInsensitive) == 0) heading = label;
    ASSERT_NE(heading, nullptr);
    // The title and the switch have different parents, so both centres are mapped into the page's
    // coordinates before they are compared.
    const auto centreX = [page](const QWidget* widget) { return widget->mapTo(page, widget->rect().center()).x(); };
    struct Case {
        const char* title;
        const char* column;   // a switch of that column
    };
    const Case cases[] = {{"PUSH", "Billing, push"}, {"EMAIL", "Billing, email"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        StyledText* title = nullptr;
        // Only the heading's own children are searched, so the same word elsewhere on the page
        // cannot satisfy the test.
        for (StyledText* text : heading->findChildren<StyledText*>())
            if (text->text() == QString::fromLatin1(c.title)) title = text;
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(title->isVisibleTo(page));
        EXPECT_EQ(title->textStyle().color, AppColors::textMuted());
        // One pixel of slack covers whole-number centres: a 40 pixel wide widget has its centre at
        // 19, a 41 pixel wide one at 20.
        EXPECT_NEAR(centreX(title), centreX(switchNamed(page, QString::fromLatin1(c.column))), 1);
    }
}

TEST_F(NotificationSettingsPage, ASaveWithQuietHoursOffStillCarriesTheOffset) {
    signInAs(demoEmail);
    auto* page = openLoaded();
    switchNamed(page, QStringLiteral("Support, email"))->activate();
    ASSERT_TRUE(answered("PATCH", notificationSettingsPath, 1));
    const QJsonObject body = bodyOf(requestsOf("PATCH", notificationSettingsPath), 0);
    const QJsonObject quiet = body["quiet_hours"].toObject();
    // The default of true makes a missing key fail here, where a plain toBool() would read it as
    // off and pass.
    EXPECT_FALSE(quiet["enabled"].toBool(true));
    // The type is checked first because a missing number would read as 0, which is also the right
    // offset on a machine running on UTC.
    ASSERT_TRUE(quiet["timezone_offset_minutes"].isDouble());
    // Qt gives the offset in seconds and the document carries minutes: two hours ahead of UTC is
    // 7200 seconds, sent as 120.
    EXPECT_EQ(quiet["timezone_offset_minutes"].toInt(), QDateTime::currentDateTime().offsetFromUtc() / 60);
    EXPECT_FALSE(body["categories"].toObject()["support"].toObject()["email"].toBool(true));
}

TEST_F(NotificationSettingsPage, ASecondOpeningShowsTheSettingsWithoutFetching) {
    signInAs(demoEmail);
    openLoaded();
    ASSERT_EQ(requestsOf("GET", notificationSettingsPath).size(), 1);
    auto* again = open<NotificationSettingsScreen>();
    EXPECT_TRUE(waitUntil([&] { return !again->loading(); }, promptPatience));
    // The count is still the one from the first opening, so the second page was filled from
    // settings already held in the state.
    EXPECT_EQ(requestsOf("GET", notificationSettingsPath).size(), 1);
}

TEST_F(NotificationSettingsPage, AServerWithoutTheRouteKeepsChangesHere) {
    // Set before signing in, so that the very first request for the settings already meets a
    // server without the route.
    standin().configure({{"settings_routes_missing", 1}});
    signInAs(demoEmail);
    auto* page = openLoaded();
    EXPECT_TRUE(showsText(page, QStringLiteral("This server does not keep notification settings yet. Your choices apply "
                                               "once it does, and stay here meanwhile.")));
    switchNamed(page, QStringLiteral("Storage, push"))->activate();
    drainEvents();
    EXPECT_FALSE(switchNamed(page, QStringLiteral("Storage, push"))->value());
    EXPECT_FALSE(state.preferences().notificationSettings().pushFor(NotificationCategory::storage));
    // The choice is held in the state alone: no save is tried, and no error toast appears, since
    // the note on the page already explains it.
    EXPECT_TRUE(requestsOf("PATCH", notificationSettingsPath).isEmpty());
    EXPECT_EQ(toast(), QString());
}

TEST_F(NotificationSettingsPage, ARefusedSaveTellsWhyAndShowsTheOldValue) {
    signInAs(demoEmail);
    auto* page = openLoaded();
    standin().script("PATCH", notificationSettingsPath, {refusedWith(400, "invalid_request", "Settings are locked")});
    CategorySwitch* sharing = switchNamed(page, QStringLiteral("Sharing, push"));
    sharing->activate();
    // Checked before any events are processed, so the switch has to move on its own without
    // waiting for the server.
    EXPECT_FALSE(sharing->value());
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("Couldn't save: Settings are locked"); }, promptPatience));
    // The switch goes back to on once the refusal is in; the toast joins a fixed opening to the
    // server's own message.
    EXPECT_TRUE(sharing->value());
}

TEST_F(NotificationSettingsPage, QuietHoursRowsCarryTheirTips) {
    signInAs(demoEmail);
    auto* page = openLoaded();
    change([](NotificationSettings& s) { s.quietHours = true; });
    // The text shown in a row and the accessible name of its switch can differ, as in the second
    // case, so each is looked up by its own string.
    struct Case {
        const char* row;
        const char* control;
        const char* tip;
    };
    const Case cases[] = {
        {"Quiet hours", "Quiet hours",
         "Pushes are held back between the two times, by this device's clock. Emails and the notification list are "
         "never held back."},
        {"Still push urgent ones", "Still push urgent notifications",
         "A phone expiring, a failed payment or a failed setup still gets through during quiet hours."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        SettingsRow* row = rowShowing(page, QString::fromLatin1(c.row));
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->infoHost(), nullptr);
        EXPECT_EQ(row->infoHost()->button()->body(), QString::fromLatin1(c.tip));
        // A screen reader hears the tip with the switch, under the switch's own name.
        CategorySwitch* control = switchNamed(page, QString::fromLatin1(c.control));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->accessibleDescription(), QString::fromLatin1(c.tip));
        EXPECT_NE(accessibleNamed(row, QString::fromLatin1(c.control)), nullptr);
    }
}

TEST_F(NotificationSettingsPage, ARefusalAnsweredAfterThePageClosedShowsNothing) {
    signInAs(demoEmail);
    auto* page = openLoaded();
    QJsonObject refusal = refusedWith(400, "invalid_request", "Settings are locked");
    refusal.insert("hold_ms", 1000);
    standin().script("PATCH", notificationSettingsPath, {refusal});
    switchNamed(page, QStringLiteral("Sharing, push"))->activate();
    ASSERT_TRUE(answered("PATCH", notificationSettingsPath, 1));
    navigator->pop();
    drainEvents();
    standin().advance(std::chrono::milliseconds(1000));
    // Rolled back: the refusal has come in.
    ASSERT_TRUE(waitUntil([&] { return state.preferences().notificationSettings().pushFor(NotificationCategory::sharing); },
                          promptPatience));
    // The rollback is in the state by now; draining once more gives a stray toast the chance to
    // appear before its absence is checked.
    drainEvents();
    EXPECT_EQ(toast(), QString());
}

TEST_F(NotificationSettingsPage, TwoQuickChangesGoOutAtOnceAndALateRefusalKeepsTheLater) {
    signInAs(demoEmail);
    auto* page = openLoaded();
    // The first save's refusal waits on the stand-in's clock; the second is answered at once.
    QJsonObject refusal = refusedWith(400, "invalid_request", "Settings are locked");
    refusal.insert("hold_ms", 1000);
    standin().script("PATCH", notificationSettingsPath, {refusal});
    CategorySwitch* billing = switchNamed(page, QStringLiteral("Billing, push"));
    CategorySwitch* storage = switchNamed(page, QStringLiteral("Storage, push"));
    billing->activate();
    ASSERT_TRUE(answered("PATCH", notificationSettingsPath, 1));
    // Not queued behind the first: it goes out while the first waits for its answer.
    storage->activate();
    ASSERT_TRUE(answered("PATCH", notificationSettingsPath, 2));
    const QJsonArray patches = requestsOf("PATCH", notificationSettingsPath);
    // Index follows the order of sending. A missing key reads as off too, so the expectation below
    // that finds storage on in the first document also shows that this path through the JSON is
    // right.
    const auto pushOf = [&](int index, const char* category) {
        return bodyOf(patches, index)["categories"].toObject()[QLatin1String(category)].toObject()["push"].toBool();
    };
    // Each is the whole document as it was at its moment.
    EXPECT_FALSE(pushOf(0, "billing"));
    EXPECT_TRUE(pushOf(0, "storage"));
    EXPECT_FALSE(pushOf(1, "billing"));
    EXPECT_FALSE(pushOf(1, "storage"));

    standin().advance(std::chrono::milliseconds(1000));
    // The refused save is still reported, even though no switch moves back.
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("Couldn't save: Settings are locked"); }, promptPatience));
    drainEvents();
    // The service keeps the later document, which carries both changes: the earlier refusal
    // must not bring back what came before either.
    EXPECT_FALSE(billing->value());
    EXPECT_FALSE(storage->value());
    EXPECT_FALSE(state.preferences().notificationSettings().pushFor(NotificationCategory::storage));
}

TEST_F(NotificationSettingsPage, ALateAnswerToAnEarlierSaveDoesNotUndoALaterOne) {
    signInAs(demoEmail);
    auto* page = openLoaded();
    // Builds a change that touches one category and leaves the rest. It serves both to make up the
    // server's answer and to make the real saves.
    const auto pushOff = [](NotificationCategory category) {
        return PreferencesArea::NotificationChange([category](NotificationSettings& s) { s.pushOn[category] = false; });
    };
    // The service's answer to the earlier save (billing off only) waits on its clock.
    NotificationSettings answeredFirst = state.preferences().notificationSettings();
    pushOff(NotificationCategory::billing)(answeredFirst);
    standin().script("PATCH", notificationSettingsPath,
                     {QJsonObject{{"status", 200}, {"hold_ms", 1000}, {"body", answeredFirst.toJson()}}});
    auto billingOff = pushOff(NotificationCategory::billing);
    auto storageOff = pushOff(NotificationCategory::storage);
    auto earlier = watch(state.preferences().updateNotificationSettings(billingOff));
    ASSERT_TRUE(answered("PATCH", notificationSettingsPath, 1));
    auto later = watch(state.preferences().updateNotificationSettings(storageOff));
    // The later save finishes completely before the clock is moved, which makes the earlier answer
    // the last to arrive.
    ASSERT_TRUE(waitUntil([&] { return later->done; }, promptPatience));
    standin().advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return earlier->done; }, promptPatience));
    drainEvents();
    EXPECT_FALSE(switchNamed(page, QStringLiteral("Storage, push"))->value());
    EXPECT_FALSE(switchNamed(page, QStringLiteral("Billing, push"))->value());
    EXPECT_FALSE(state.preferences().notificationSettings().pushFor(NotificationCategory::storage));
}

TEST_F(NotificationSettingsPage, QuietTimesShowClampedInTheSystemsClockForm) {
    signInAs(demoEmail);
    auto* page = openLoaded();
    change([](NotificationSettings& s) {
        s.quietHours = true;
        s.quietStart = QStringLiteral("25:99");
        s.quietEnd = QStringLiteral("7");
    });
    struct Case {
        bool twelve;
        const char* from;
        const char* until;
    };
    const Case cases[] = {{false, "23:59", "07:00"}, {true, "11:59 PM", "7:00 AM"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        ClockFormat::setTwelveHour(c.twelve);
        // Changing the clock form does not by itself reach the page; notifying the listeners makes
        // it write its times anew, and the texts are checked straight after.
        state.notifyListeners();
        EXPECT_TRUE(showsText(rowShowing(page, QStringLiteral("From")), QString::fromLatin1(c.from)));
        EXPECT_TRUE(showsText(rowShowing(page, QStringLiteral("Until")), QString::fromLatin1(c.until)));
    }
    EXPECT_TRUE(switchNamed(page, QStringLiteral("Still push urgent notifications"))->value());
}

TEST_F(NotificationSettingsPage, TheWheelWritesTheHalfHourItStartsOn) {
    signInAs(demoEmail);
    auto* page = openLoaded();
    change([](NotificationSettings& s) {
        s.quietHours = true;
        s.quietStart = QStringLiteral("25:99");
    });
    // The change above may have sent a save of its own, so the new request is counted from here
    // and not from zero.
    const int before = requestsOf("PATCH", notificationSettingsPath).size();
    rowShowing(page, QStringLiteral("From"))->press()->activate();
    ASSERT_TRUE(waitUntil([&] { return sheet<TimeWheelSheet>() != nullptr; }, promptPatience));
    ASSERT_TRUE(modalSettled());
    EXPECT_TRUE(showsText(sheet<TimeWheelSheet>(), QStringLiteral("Quiet from")));
    // The stored "25:99" is read as 23:59, and the wheel moves in half hours, so it starts on the
    // slot at or before that time: 23:30.
    EXPECT_EQ(sheet<TimeWheelSheet>()->wheel()->slot(), TimeWheel::slotOf(QTime(23, 30)));
    // Confirmed without turning the wheel: what is saved is the slot on show, 23:30, and not the
    // 23:59 it was opened from.
    sheet<TimeWheelSheet>()->setButton()->activate();
    ASSERT_TRUE(answered("PATCH", notificationSettingsPath, before + 1));
    // Requests are indexed from zero, so the old count is the index of the newest one.
    EXPECT_EQ(bodyOf(requestsOf("PATCH", notificationSettingsPath), before)["quiet_hours"].toObject()["start"].toString(),
              QStringLiteral("23:30"));
}

TEST_F(NotificationSettingsPage, HiddenRenewalsNameTheirPhonesAndComeBackTogether) {
    signInAs(demoEmail);
    // The row takes the phone's name from the loaded devices, so they have to be there first.
    ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded(); }, promptPatience));
    ASSERT_FALSE(state.phones().devices().isEmpty());
    const RozorOdive phone = state.phones().devices().first();
    // Writes the list straight into local storage with one real id and one that belongs to no
    // device, then loads the flags so that the state takes it up.
    run(LocalStore::write(LocalStore::renewalHidden,
                          QStringLiteral("[\"%1\",\"phone-long-gone\"]").arg(phone.id)));
    run(state.flags().loadLocalFlags());
    ASSERT_EQ(state.subscriptions().renewalHidden().size(), 2);
    auto* page = open<NotificationSettingsScreen>();
    // Looked up before loading has been waited for: the hidden list comes from local storage and
    // does not depend on the settings request.
    SettingsRow* hidden = rowShowing(page, QStringLiteral("Hidden renewals"));
    ASSERT_NE(hidden, nullptr);
    // An id without a device still gets a place in the list, under a general name, so the user can
    // see that it is being hidden.
    EXPECT_TRUE(showsText(hidden, phone.name + QStringLiteral(", A removed phone")));
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }, promptPatience));

    AppTextButton* again = nullptr;
    for (AppTextButton* button : hidden->findChildren<AppTextButton*>())
        if (button->label() == QStringLiteral("Show again")) again = button;
    ASSERT_NE(again, nullptr);
    again->activate();
    // One press clears both ids, and the stored entry is removed altogether instead of being left
    // as an empty list.
    EXPECT_TRUE(waitUntil([&] { return !stored(LocalStore::renewalHidden).has_value(); }, promptPatience));
    EXPECT_TRUE(state.subscriptions().renewalHidden().isEmpty());
    EXPECT_FALSE(showsText(page, QStringLiteral("Hidden renewals")));
}

TEST(RenewalsHidden, OnlyAListOfTextsIsRead) {
    RozorOdiveApi api;
    AppState state{api};
    struct Case {
        QJsonArray stored;
        QStringList read;
    };
    // The list is taken whole or not at all: a single entry that is not text rejects it, so "a",
    // 3, "b" gives nothing, not "a" and "b". Repeats are dropped and the first order is kept.
    const Case cases[] = {
        {{"a", "b", "a"}, {QStringLiteral("a"), QStringLiteral("b")}},
        {{"a", 3, "b"}, {}},
        {{"a", QJsonObject{}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.stored).toJson().toStdString());
        // The state is shared by all the cases, so the first one leaves "a" and "b" behind. A
        // rejected list must therefore return false and also clear what was held before.
        EXPECT_EQ(state.subscriptions().restoreRenewalsHidden(c.stored), !c.read.isEmpty());
        EXPECT_EQ(state.subscriptions().renewalHidden(), c.read);
    }
}
