#include "shell_fixture.h"

#include "state/preferences_area.h"
#include "viewer/device_stage.h"
#include "viewer/viewer_screen.h"
#include "widgets/shortcuts_dialog.h"

#include "support/log_capture.h"

namespace {

using test::run;
using test::waitUntil;

// A phone in the shell's pane: the phone's keys are the phone's, the rest stay the window's.
class ShellViewerKeys : public test::ShellTest {
protected:
    ViewerScreen* openPhone() {
        signIn();
        // The getting-started tour would take the keys; these tests start past it.
        run(state.preferences().markViewerTourSeen());
        // The demo streams nothing: what is under test is where the keys go.
        state.setDemoMode(true);
        open(ShellTab::devices);
        run(shell->openPhone(QStringLiteral("ph-1001")));
        ViewerScreen* viewer = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            viewer = window->findChild<ViewerScreen*>();
            return viewer && viewer->hasFocus();
        }));
        return viewer;
    }
    QStringList keysSent() const {
        QStringList found;
        for (const QString& line : log.lines()) {
            if (line.startsWith(QStringLiteral("viewer[input]: "))) found.append(line.mid(15));
        }
        return found;
    }

    test::LogCapture log;
};

TEST_F(ShellViewerKeys, CtrlTabBothWaysGoesToThePhoneAndTheSectionStays) {
    ASSERT_TRUE(openPhone());
    key(Qt::Key_Tab, Qt::ControlModifier);
    key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(keysSent(), QStringList({"key 187", "key 187"}));
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    EXPECT_TRUE(shell->shownPhone());
}

TEST_F(ShellViewerKeys, F1ShowsThePhonesShortcutsAndCtrlWStillClosesTheStage) {
    ASSERT_TRUE(openPhone());
    key(Qt::Key_F1);
    ShortcutsDialogRoute* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = window->findChild<ShortcutsDialogRoute*>()) != nullptr; }));
    EXPECT_LE(dialog->card()->width(), ShortcutsDialogRoute::phoneWidth);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return window->findChild<ShortcutsDialogRoute*>() == nullptr; }));
    // Escape belonged to the dialog: the phone's tray stays shut.
    EXPECT_FALSE(window->findChild<ViewerScreen*>()->trayOpen());

    ASSERT_TRUE(waitUntil([&] { return window->findChild<ViewerScreen*>()->hasFocus(); }));
    key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !window->findChild<DeviceStage*>(); }));
    EXPECT_TRUE(keysSent().isEmpty()) << keysSent().join(", ").toStdString();
}

}  // namespace
