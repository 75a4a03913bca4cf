/*
 * Checks the hidden way into developer settings: quick taps raise a count kept in DeveloperUnlock
 * itself until a stored flag turns on and the developer page opens. Where several taps are made,
 * the fixture's clock is advanced before each, because the gap since the previous tap decides
 * whether the run goes on or restarts. The earlier tests call the tap function directly; the last
 * one reaches it through the version button in the settings dialog. Opening and leaving the page
 * take time, so the tests wait for them.
 */
#include "support/developer_unlock.h"

#include "developer_fixture.h"

#include "shell/settings_dialog.h"
#include "site.h"
#include "support/developer_screen.h"
#include "widgets/app_text_button.h"

using namespace test;

namespace {

using DeveloperUnlockTest = DeveloperTest;

// Well inside the two-second limit between taps, yet seven such taps span 3000 ms from first to
// last, so a limit measured from the first tap would fail the countdown.
constexpr std::chrono::milliseconds tapQuick{500};

}  // namespace

TEST_F(DeveloperUnlockTest, SevenQuickTapsCountDownThenOpenThePage) {
    signIn(demoEmail);
    struct Step {
        int tap;
        const char* toast;   // "" for nothing shown
    };
    const Step steps[] = {
        {1, ""},
        {2, ""},
        {3, "4 taps from developer settings"},
        {4, "3 taps from developer settings"},
        {5, "2 taps from developer settings"},
        {6, "One more tap"},
        {7, "Developer settings are on"},
    };
    // Tap 3 is the first to show anything: 7 - 3 = 4 taps remain. Events are drained after each
    // tap so that the toast is current when it is read.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.tap);
        clock.advance(tapQuick);
        run(DeveloperUnlock::tap(page, state));
        drainEvents();
        EXPECT_EQ(toast(), QString::fromUtf8(step.toast));
        EXPECT_EQ(state.flags().developerUnlocked(), step.tap == DeveloperUnlock::tapsNeeded);
    }
    EXPECT_EQ(DeveloperUnlock::count(), 0);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<DeveloperScreen*>(navigator->top()) != nullptr; }, promptPatience));
    // The flag outlives the process.
    EXPECT_EQ(run(LocalStore::read(LocalStore::developerUnlocked)), QStringLiteral("1"));
}

TEST_F(DeveloperUnlockTest, APauseOfMoreThanTwoSecondsStartsTheCountAgain) {
    struct Case {
        std::chrono::milliseconds pause;
        int countAfter;
    };
    // Each pause follows five quick taps. Exactly 2000 ms continues the run, making the next tap
    // the sixth; one millisecond more makes it the first of a new run.
    const Case cases[] = {
        {std::chrono::milliseconds(2000), 6},
        {std::chrono::milliseconds(2001), 1},
        {std::chrono::milliseconds(60000), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pause.count());
        // The count outlives a case: without this the second case would start at 6 and its first
        // quick tap would unlock the settings.
        DeveloperUnlock::resetForTests();
        for (int i = 0; i < 5; ++i) {
            clock.advance(tapQuick);
            run(DeveloperUnlock::tap(page, state));
        }
        clock.advance(c.pause);
        run(DeveloperUnlock::tap(page, state));
        EXPECT_EQ(DeveloperUnlock::count(), c.countAfter);
        EXPECT_FALSE(state.flags().developerUnlocked());
    }
    // A restarted run needs all seven again.
    Toast::dismiss();
    // The last case left the count at 1, so the loop begins with tap 2 and adds five, stopping at
    // 6, one short of unlocking.
    for (int i = 2; i < DeveloperUnlock::tapsNeeded; ++i) {
        clock.advance(tapQuick);
        run(DeveloperUnlock::tap(page, state));
    }
    EXPECT_FALSE(state.flags().developerUnlocked());
    EXPECT_EQ(toast(), QStringLiteral("One more tap"));
}

TEST_F(DeveloperUnlockTest, OnceOnOneTapOpensThePageAndTurningOffClosesIt) {
    signIn(demoEmail);
    run(state.flags().setDeveloperUnlocked(true));
    run(DeveloperUnlock::tap(page, state));
    DeveloperScreen* screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (screen = qobject_cast<DeveloperScreen*>(navigator->top())) != nullptr; }, promptPatience));
    EXPECT_EQ(toast(), QString());
    drainEvents();
    SettingsRow* off = row(screen, QStringLiteral("Turn off developer settings"));
    ASSERT_NE(off, nullptr);
    const QPointer<DeveloperScreen> shown(screen);
    off->press()->activate();
    // Leaving may delete the screen or only take it off the top; the guarded pointer covers both.
    EXPECT_TRUE(waitUntil([&] { return !shown || navigator->top() != shown; }, promptPatience));
    EXPECT_FALSE(state.flags().developerUnlocked());
    EXPECT_EQ(run(LocalStore::read(LocalStore::developerUnlocked)), std::nullopt);
}

TEST_F(DeveloperUnlockTest, InTheSettingsDialogTheVersionRowUnlocksTheDeveloperSection) {
    signIn(demoEmail);
    auto closed = watch(showSettingsDialog(page, SettingsSection::legal));
    SettingsDialogRoute* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = qobject_cast<SettingsDialogRoute*>(ModalRoute::topOf(page))) != nullptr; },
                          promptPatience));
    ASSERT_TRUE(waitUntil([&] { return !dialog->isTransitioning(); }, promptPatience));
    const auto versionButton = [&]() -> AppTextButton* {
        for (AppTextButton* button : dialog->card()->findChildren<AppTextButton*>())
            if (button->label() == Site::appVersion() && button->isVisible()) return button;
        return nullptr;
    };
    // The button is looked up again for each tap, so no pointer is held while events are drained.
    for (int tap = 1; tap <= DeveloperUnlock::tapsNeeded; ++tap) {
        SCOPED_TRACE(tap);
        clock.advance(tapQuick);
        AppTextButton* version = versionButton();
        ASSERT_NE(version, nullptr);
        version->activate();
        drainEvents();
    }
    EXPECT_TRUE(waitUntil([&] { return dialog->section() == SettingsSection::developer; }, promptPatience));
    EXPECT_TRUE(SettingsSections::shown(state).contains(SettingsSection::developer));
    EXPECT_TRUE(toastSays(QStringLiteral("Developer settings are on")));

    DeveloperScreen* screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (screen = dialog->card()->findChild<DeveloperScreen*>()) && screen->isVisible(); },
                          promptPatience));
    SettingsRow* off = row(screen, QStringLiteral("Turn off developer settings"));
    ASSERT_NE(off, nullptr);
    off->press()->activate();
    EXPECT_TRUE(waitUntil([&] { return !SettingsSections::shown(state).contains(SettingsSection::developer); }, promptPatience));
    EXPECT_TRUE(waitUntil([&] { return dialog->section() != SettingsSection::developer; }, promptPatience));
    EXPECT_FALSE(closed->done);
    dialog->close();
    EXPECT_TRUE(waitUntil([&] { return closed->done; }, promptPatience));
}
