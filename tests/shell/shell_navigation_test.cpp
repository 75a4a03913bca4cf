// Moving around the shell: sections, the history behind Back and Forward, back requests, the
// key bindings with real key events, and the app menu.

#include "shell_fixture.h"

#include "shell/settings_dialog.h"
#include "shell/shell_tab.h"
#include "widgets/app_menu.h"
#include "widgets/app_menu_card.h"
#include "widgets/shortcuts_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>

using namespace test;

namespace {

// Signs in and opens the shell before each test, so each starts on Devices with nothing behind it.
// Moves go through the shell or real keys; Back and Forward go through the window frame's actions,
// whose flags and callbacks the tests read after the event loop has drained.
class ShellNavigation : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        signIn();
        open();
    }
    // A move is recorded at the end of the event-loop turn it happened in.
    void settle() { drainEvents(); }
    // No actions counts as nowhere to go. back() and forward() below call through the pointer
    // unchecked, so they need the actions to be there.
    bool canGoBack() const { return WindowFrame::actions() && WindowFrame::actions()->canGoBack; }
    bool canGoForward() const { return WindowFrame::actions() && WindowFrame::actions()->canGoForward; }
    void back() {
        WindowFrame::actions()->onBack();
        settle();
    }
    void forward() {
        WindowFrame::actions()->onForward();
        settle();
    }
};

// A page that stays when asked to close.
class Unsaved final : public QWidget {
protected:
    // QWidget::close() returns false when the event is ignored, and the page stays as it was.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// A field that keeps Ctrl+Tab for itself, as the viewer's key holder keeps the phone's keys.
class KeepsCtrlTab final : public QLineEdit {
protected:
    // Qt sends ShortcutOverride to the focused widget before it looks for a matching shortcut.
    // Accepting it turns the press into an ordinary key press for this field. The modifiers must
    // be exactly Ctrl, so Ctrl+Shift+Tab is not claimed.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
                event->accept();
                return true;
            }
        }
        return QLineEdit::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Counts the presses that really arrive, which shows that claiming the key also delivered
        // it.
        if (event->key() == Qt::Key_Tab) ++kept;
        QLineEdit::keyPressEvent(event);
    }

public:
    int kept = 0;
};

}  // namespace

TEST_F(ShellNavigation, BackAndForwardRetraceSectionsAndANewMoveEmptiesForward) {
    EXPECT_FALSE(canGoBack());
    shell->select(ShellTab::store);
    // Settling after each select gives each move its own turn, so Store and Learn are recorded as
    // two places: Devices, Store, Learn.
    settle();
    shell->select(ShellTab::learn);
    settle();
    back();
    EXPECT_EQ(shell->tab(), ShellTab::store);
    EXPECT_TRUE(canGoForward());
    forward();
    EXPECT_EQ(shell->tab(), ShellTab::learn);
    back();
    back();
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    EXPECT_FALSE(canGoBack());
    // Travelling back recorded nothing: two steps forward are still there.
    shell->select(ShellTab::store);
    settle();
    // Store and Learn were ahead of Devices; the new move to Store dropped both, leaving Devices,
    // Store.
    EXPECT_FALSE(canGoForward());
    back();
    EXPECT_EQ(shell->tab(), ShellTab::devices);
}

// A place is the section together with its open group: Devices, Devices with g1, Store. The first
// step back must restore the section and the group, the second only clears the group.
TEST_F(ShellNavigation, AGroupThenStoreIsTwoPlaces) {
    shell->openGroup("g1");
    settle();
    shell->select(ShellTab::store);
    settle();
    back();
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    EXPECT_EQ(shell->openGroupId(), "g1");
    back();
    EXPECT_EQ(shell->openGroupId(), std::nullopt);
    EXPECT_FALSE(canGoBack());
}

TEST_F(ShellNavigation, ChoosingDevicesAgainShowsAllPhones) {
    shell->openGroup("g1");
    settle();
    shell->select(ShellTab::devices);
    // Checked without settling: the group closes within select() itself, not when the move is
    // recorded.
    EXPECT_EQ(shell->openGroupId(), std::nullopt);
}

TEST_F(ShellNavigation, TheHistoryKeepsTheLast50Places) {
    const int cycle[] = {ShellTab::store, ShellTab::learn};
    // With Devices at the start, 51 moves make 52 places, 51 of them behind the current one. That
    // is one more than is kept. Alternating the two sections makes each select a real change.
    for (int i = 0; i < 51; ++i) {
        shell->select(cycle[i % 2]);
        settle();
    }
    int steps = 0;
    // The bound of 100 ends the loop if Back never runs out, so the test fails on the count
    // instead of hanging.
    while (canGoBack() && steps < 100) {
        back();
        ++steps;
    }
    EXPECT_EQ(steps, 50);
    // The oldest place (Devices) fell out; the 50 kept begin with the first Store.
    EXPECT_EQ(shell->tab(), ShellTab::store);
}

TEST_F(ShellNavigation, APagePushedInThePaneClosesFirstAndEnablesBack) {
    ASSERT_FALSE(canGoBack());
    shell->pane()->push(new NamedPage(QStringLiteral("Extra")));
    settle();
    EXPECT_TRUE(canGoBack());
    EXPECT_TRUE(named("Extra"));
    key(Qt::Key_Left, Qt::AltModifier);
    // Depth counts the pane's own bottom page, so 1 means nothing is pushed. The history was
    // empty: Back was enabled by the pushed page alone.
    EXPECT_EQ(shell->pane()->depth(), 1);
    EXPECT_FALSE(canGoBack());
    EXPECT_EQ(shell->tab(), ShellTab::devices);
}

TEST_F(ShellNavigation, ABackRequestAsksHandlersNewestFirstThenGoesToDevicesThenClosesTheWindow) {
    int closed = 0;
    // Replaced with a counter, so that reaching the last stage of a back request can be observed.
    shell->closeApplication = [&] { ++closed; };
    QStringList asked;
    const int older = shell->addBackHandler([&] {
        asked << "older";
        return true;
    });
    const int newer = shell->addBackHandler([&] {
        asked << "newer";
        return false;
    });
    shell->select(ShellTab::store);
    shell->back();
    // The newer handler returned false, which passes the request on; the older returned true,
    // which ends it, so Store stays. Later requests append to this list again, so it is compared
    // here.
    EXPECT_EQ(asked, (QStringList{"newer", "older"}));
    EXPECT_EQ(shell->tab(), ShellTab::store);

    shell->removeBackHandler(older);
    shell->back();
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    EXPECT_EQ(closed, 0);
    shell->back();
    EXPECT_EQ(closed, 1);
    // The handler holds a reference to the local list, and the shell outlives this test body.
    shell->removeBackHandler(newer);
}

TEST_F(ShellNavigation, CtrlDigitsFollowTheSidebarOrderAndCtrl6IsUnbound) {
    resize(899, 700);   // narrow: Wallet and Proxies take the pane
    const std::pair<Qt::Key, int> cases[] = {
        {Qt::Key_2, ShellTab::store},   {Qt::Key_3, ShellTab::wallet}, {Qt::Key_4, ShellTab::proxies},
        {Qt::Key_5, ShellTab::learn},   {Qt::Key_1, ShellTab::devices},
    };
    // Ctrl+1 comes last because the shell starts on Devices, where it would prove nothing. It also
    // leaves Devices as the known section for Ctrl+6.
    for (const auto& [digit, section] : cases) {
        SCOPED_TRACE(section);
        key(digit, Qt::ControlModifier);
        EXPECT_EQ(shell->tab(), section);
    }
    key(Qt::Key_6, Qt::ControlModifier);
    EXPECT_EQ(shell->tab(), ShellTab::devices);
}

// Qt reports Tab with Shift held as Key_Backtab, so a binding to Key_Tab with Shift would miss it.
// Devices is first and Learn last, so one step back wraps to Learn and one forward returns.
TEST_F(ShellNavigation, CtrlShiftTabArrivesAsBacktabAndStepsBackWrapping) {
    key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shell->tab(), ShellTab::learn);
    key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(shell->tab(), ShellTab::store);
}

TEST(ShellStep, SectionsOutsideTheOrderStandBeforeItsFirst) {
    struct Case {
        int from, delta, to;
    };
    // The order is Devices, Store, Wallet, Proxies, Learn, as 0 to 4. A section outside it counts
    // as -1: Account plus 1 gives 0, Devices, while Account minus 1 gives -2, which wraps to 3,
    // Proxies, not to Learn.
    const Case cases[] = {
        {ShellTab::devices, -1, ShellTab::learn}, {ShellTab::learn, 1, ShellTab::devices},
        {ShellTab::wallet, 1, ShellTab::proxies}, {ShellTab::support, 1, ShellTab::devices},
        {ShellTab::account, -1, ShellTab::proxies}, {ShellTab::account, 1, ShellTab::devices},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.delta);
        EXPECT_EQ(AppShell::stepFrom(c.from, c.delta), c.to);
    }
}

TEST_F(ShellNavigation, AltLeftAndRightTravelTheHistory) {
    key(Qt::Key_2, Qt::ControlModifier);
    key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    key(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(shell->tab(), ShellTab::store);
}

TEST_F(ShellNavigation, AFocusedControlThatWantsTheKeyKeepsIt) {
    auto* field = new KeepsCtrlTab;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(field);
    shell->pane()->push(page);
    settle();
    // The override is offered to the focused widget, so without focus the shell would take
    // Ctrl+Tab.
    field->setFocus();
    key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    EXPECT_EQ(field->kept, 1);
    // Keys it does not want still reach the shell.
    key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(shell->pane()->depth(), 1);
}

TEST_F(ShellNavigation, CtrlWPopsThePanesTopPageUnlessItRefuses) {
    shell->pane()->push(new NamedPage(QStringLiteral("Extra")));
    key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(shell->pane()->depth(), 1);

    // Ctrl+W asks the page to close, and this one refuses, so the depth stays at 2: the bottom
    // page and this one.
    shell->pane()->push(new Unsaved);
    key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(shell->pane()->depth(), 2);
    // Back is no request to close: it pops.
    key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(shell->pane()->depth(), 1);
}

TEST_F(ShellNavigation, CtrlSlashAndF1OpenTheShortcutsList) {
    // The form with Shift matters for keyboard layouts where the slash is itself a shifted key.
    for (const auto& [keyCode, modifiers] :
         {std::pair{Qt::Key_Slash, Qt::KeyboardModifiers(Qt::ControlModifier)},
          std::pair{Qt::Key_Slash, Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)},
          std::pair{Qt::Key_F1, Qt::KeyboardModifiers(Qt::NoModifier)}}) {
        SCOPED_TRACE(keyCode);
        key(keyCode, modifiers);
        QPointer<ShortcutsDialogRoute> route = window->findChild<ShortcutsDialogRoute*>();
        ASSERT_TRUE(route);
        EXPECT_TRUE(route->isTop());
        key(Qt::Key_Escape);
        // Deferred deletes are not run by ordinary event processing here, so they are sent by
        // hand. The QPointer then turns null, and the next round cannot find the old dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(route);
    }
}

TEST_F(ShellNavigation, CtrlCommaOpensTheSettings) {
    key(Qt::Key_Comma, Qt::ControlModifier);
    auto* dialog = window->findChild<SettingsDialogRoute*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isTop());
    EXPECT_EQ(dialog->section(), SettingsSection::appearance);
}

// Support and Account are accepted by select() but are not places to stay: each opens the settings
// at its own section while the shell remains on Devices.
TEST_F(ShellNavigation, SupportAndAccountOpenTheSettingsWithoutChangingTheSection) {
    shell->select(ShellTab::support);
    drainEvents();
    QPointer<SettingsDialogRoute> dialog = window->findChild<SettingsDialogRoute*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->section(), SettingsSection::support);
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    dialog->close();
    // The first dialog must be gone before the next select, or findChild could return it again.
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    shell->select(ShellTab::account);
    drainEvents();
    dialog = window->findChild<SettingsDialogRoute*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->section(), SettingsSection::profile);
    EXPECT_NE(named("Personal details"), nullptr);   // the profile page, inside the dialog
}

TEST_F(ShellNavigation, TheAppMenuOffersSevenEntries244Wide) {
    ASSERT_TRUE(WindowFrame::actions());
    WindowFrame::actions()->onMenu(QPoint(4, 34));
    drainEvents();
    auto* route = window->findChild<AppMenuRoute*>();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->card()->width(), 244);
    QStringList labels;
    QStringList hints;
    for (auto* row : route->card()->findChildren<AppMenuRow*>()) {
        // Hidden rows are left out, so the lists hold just what a user is offered, label and hint
        // in the same order.
        if (!row->isVisible()) continue;
        labels << QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name);
        hints << row->entry().shortcut;
    }
    EXPECT_EQ(labels, (QStringList{"Search…", "New phone", "Settings", "Keyboard shortcuts", "Learn", "Contact support",
                                   "Check for updates"}));
    EXPECT_EQ(hints, (QStringList{"Ctrl+K", "Ctrl+N", "Ctrl+,", "Ctrl+/", "", "", ""}));

    QTest::mouseClick(findNamed(*route, "New phone"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shell->tab() == ShellTab::store; }));
}
