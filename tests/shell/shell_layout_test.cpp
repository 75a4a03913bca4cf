// The shell's frame: where the sidebar sits at each width, the swap beside the rail, the
// overlay, and the section it starts at.

#include "shell_fixture.h"

#include "billing/wallet_screen.h"
#include "models/preferences.h"
#include "phones/devices_screen.h"
#include "state/preferences_area.h"
#include "shell/shell_tab.h"
#include "widgets/app_sidebar.h"
#include "widgets/side_panel.h"

#include <QStackedWidget>

#include <algorithm>

using namespace test;

namespace {

// Exercises the shell's layout from the outside: a test opens it at a chosen width, acts through
// clicks, key presses, resize() or the shell's own calls, then reads back the tab, swap, overlay
// and sidebar state and where the pane starts in window coordinates. Signing in comes before
// open(), so the shell is built over an account whose phones are already loaded. Width 900 divides
// the two arrangements, which is why windows open at 899 or exactly 900 where the edge matters.
// The window owns the shell, so the fixture's raw pointers hold only while that window lives.
class ShellLayout : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        signIn();
    }
};

}  // namespace

TEST(ShellTab, SlugsAreLowerCaseNamesTakenAsGiven) {
    struct Case {
        const char* slug;
        std::optional<int> index;
    };
    // A slug's index is the tab number used throughout these tests, so reordering the sections
    // means changing this table too. Matching is exact: "store" gives 1, while "Store" gives no
    // index at all.
    const Case cases[] = {
        {"devices", 0}, {"store", 1}, {"support", 2}, {"account", 3}, {"wallet", 4}, {"learn", 5},
        {"proxies", 6}, {"Store", std::nullopt}, {"DEVICES", std::nullopt}, {"", std::nullopt},
        {"settings", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slug);
        // Comparing optionals keeps index 0 for devices apart from a slug that was not found.
        EXPECT_EQ(ShellTab::ofSlug(QString::fromLatin1(c.slug)), c.index);
    }
}

TEST_F(ShellLayout, Below900TheSidebarIsAnOverlayAndFrom900ItSitsBesideThePane) {
    open(0, QSize(899, 700));
    EXPECT_TRUE(shell->overlayMode());
    EXPECT_FALSE(shell->sidebar()->isVisible());
    // Frame-less: the strip's button shows the sidebar over the pane.
    QWidget* show = named("Show the sidebar");
    ASSERT_NE(show, nullptr);
    // The pane's left edge is measured in window coordinates: 48 pixels stay free beside it for
    // the strip that holds the button.
    EXPECT_EQ(shell->pane()->mapTo(window.get(), QPoint()).x(), 48);
    QTest::mouseClick(show, Qt::LeftButton);
    drainEvents();
    ASSERT_TRUE(shell->overlayOpen());
    ASSERT_NE(shell->overlaySidebar(), nullptr);
    EXPECT_TRUE(shell->overlaySidebar()->isVisible());
    // The overlay shows the full sidebar, not the rail, since it lies over the pane and takes no
    // width from it.
    EXPECT_FALSE(shell->overlaySidebar()->inputs().rail);
    // Escape inside the overlay closes it.
    key(Qt::Key_Escape);
    EXPECT_FALSE(shell->overlayOpen());

    // The same shell is resized, not reopened, so it has to change its arrangement while live. 900
    // is the first width that counts as wide.
    resize(900, 700);
    EXPECT_FALSE(shell->overlayMode());
    EXPECT_TRUE(shell->sidebar()->isVisible());
    EXPECT_EQ(named("Show the sidebar"), nullptr);
    // Beside the pane the full sidebar takes 264 pixels, so the pane starts there instead of at
    // 48.
    EXPECT_EQ(shell->pane()->mapTo(window.get(), QPoint()).x(), 264);
}

TEST_F(ShellLayout, AnOpenOverlayClosesAfterTheFrameInWhichTheWindowReaches900) {
    open(0, QSize(899, 700));
    QTest::mouseClick(named("Show the sidebar"), Qt::LeftButton);
    drainEvents();
    ASSERT_TRUE(shell->overlayOpen());
    resize(900, 700);
    // resize() handles the pending events only once, and the overlay may close a frame later, so
    // the checks wait until the queue has drained.
    drainEvents();
    EXPECT_FALSE(shell->overlayOpen());
    // The overlay's sidebar is gone, not merely hidden, so a pointer taken while it was open must
    // not be used after this.
    EXPECT_EQ(shell->overlaySidebar(), nullptr);
}

TEST_F(ShellLayout, ASectionChosenInTheOverlayClosesItFirst) {
    open(0, QSize(899, 700));
    QTest::mouseClick(named("Show the sidebar"), Qt::LeftButton);
    drainEvents();
    AppSidebar* over = shell->overlaySidebar();
    ASSERT_NE(over, nullptr);
    // The search starts from the overlay's sidebar, so a widget of the same name elsewhere in the
    // window cannot take the click.
    QTest::mouseClick(findNamed(*over, "Store"), Qt::LeftButton);
    drainEvents();
    EXPECT_FALSE(shell->overlayOpen());
    EXPECT_EQ(shell->tab(), ShellTab::store);
}

TEST_F(ShellLayout, WideWindowsSwapWalletBesideTheRailAndAgainClosesIt) {
    open(0, QSize(900, 700));
    key(Qt::Key_1, Qt::ControlModifier);
    // The digit in the shortcut is not the tab number: Ctrl+3 picks the wallet, whose tab is 4.
    key(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(shell->swap(), ShellTab::wallet);
    EXPECT_EQ(shell->tab(), ShellTab::devices);   // the section shown in the pane stays
    EXPECT_TRUE(shell->sidebar()->inputs().rail);
    EXPECT_EQ(shell->sidebar()->width(), AppSidebar::railWidth);
    // The page beside the rail is found by its object name, which ends in the tab number, 4 for
    // the wallet.
    auto* page = window->findChild<SidePanelPages*>("page-4");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_NE(page->findChild<WalletScreen*>(), nullptr);
    // From left to right the window holds the rail, 400 pixels of wallet page, then the pane.
    EXPECT_EQ(shell->pane()->mapTo(window.get(), QPoint()).x(), AppSidebar::railWidth + 400);
    // The rail's item is chosen by the swap.
    EXPECT_EQ(shell->sidebar()->inputs().swapped, ShellTab::wallet);

    // The fold control closes the swap instead of changing the stored preference.
    QTest::mouseClick(named("Expand sidebar"), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(shell->swap(), std::nullopt);
    // The rail was there only because of the swap. The stored preference never changed, so closing
    // the swap brings the full sidebar back.
    EXPECT_FALSE(shell->sidebar()->inputs().rail);

    // The shortcut toggles: the first press opens the swap again and the second closes it, which
    // returns the pane to 264.
    key(Qt::Key_3, Qt::ControlModifier);
    key(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(shell->swap(), std::nullopt);
    EXPECT_EQ(shell->pane()->mapTo(window.get(), QPoint()).x(), 264);
    // Ctrl+Tab still steps from the section in the pane.
    key(Qt::Key_Tab, Qt::ControlModifier);
    // One step on from devices (0) is store (1). Had the swap moved the current section to the
    // wallet, the step would have started from 4.
    EXPECT_EQ(shell->tab(), ShellTab::store);
}

TEST_F(ShellLayout, NarrowWindowsShowWalletInThePane) {
    open(0, QSize(899, 700));
    key(Qt::Key_3, Qt::ControlModifier);
    // One pixel below the limit the same shortcut makes no swap: the wallet becomes the current
    // section instead.
    EXPECT_EQ(shell->swap(), std::nullopt);
    EXPECT_EQ(shell->tab(), ShellTab::wallet);
    EXPECT_TRUE(shell->sectionPage(ShellTab::wallet)->isVisible());
}

TEST_F(ShellLayout, StartsAtTheGivenSectionButSupportAndAccountStartAtDevices) {
    for (const int tab : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(tab);
        open(tab);
        // Starting at 2 or 3 falls back to 0, while 5, for example, stays 5.
        const int expected = tab == 2 || tab == 3 ? 0 : tab;
        EXPECT_EQ(shell->tab(), expected);
        EXPECT_TRUE(shell->sectionPage(expected)->isVisible());
        // Deleting the window takes its shell and navigator along, so each round starts from
        // nothing. The fixture's shell and root pointers dangle until the next open() sets them.
        window.reset();
        drainEvents();
    }
}

TEST_F(ShellLayout, AllSectionPagesStayBuiltAndOnlyTheCurrentOneShows) {
    open();
    QWidget* devices = shell->sectionPage(ShellTab::devices);
    ASSERT_NE(qobject_cast<DevicesScreen*>(devices), nullptr);
    shell->select(ShellTab::learn);
    EXPECT_FALSE(devices->isVisible());
    EXPECT_TRUE(shell->sectionPage(ShellTab::learn)->isVisible());
    shell->select(ShellTab::devices);
    // The pointer was taken before the switch to Learn, so equality shows that the page was kept
    // and not built again on return.
    EXPECT_EQ(shell->sectionPage(ShellTab::devices), devices);
    EXPECT_TRUE(devices->isVisible());
}

TEST_F(ShellLayout, TheLiveShellIsTheMountedOneAndItsTitleBarActionsGoWithIt) {
    open();
    EXPECT_EQ(AppShell::live(), shell);
    EXPECT_TRUE(WindowFrame::actions().has_value());
    window.reset();
    // No events are processed after the reset, so the shell has to withdraw itself and its title
    // bar actions while it is being destroyed, not in a later event.
    EXPECT_EQ(AppShell::live(), nullptr);
    EXPECT_FALSE(WindowFrame::actions().has_value());
}

TEST_F(ShellLayout, TheRailFollowsTheStoredPreferenceAndARefusedSaveSaysNothing) {
    open();
    EXPECT_FALSE(shell->sidebar()->inputs().rail);
    const auto answered = [&](int status) {
        return [status] {
            const QList<QJsonObject> writes = standin().sent(QStringLiteral("PATCH"), QStringLiteral("/v1/account/preferences"));
            return std::ranges::any_of(writes, [status](const QJsonObject& entry) { return entry["status"] == status; });
        };

    };
    QTest::mouseClick(named("Collapse sidebar"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(answered(200)));
    drainEvents();
    EXPECT_TRUE(shell->sidebar()->inputs().rail);
    EXPECT_EQ(shell->sidebar()->width(), AppSidebar::railWidth);

    const QJsonObject refusal{{"status", 400}, {"body", QJsonObject{{"code", "invalid"}, {"message", "Refused"}}}};
    standin().script("PATCH", "/v1/account/preferences", QJsonArray{refusal});
    QTest::mouseClick(named("Expand sidebar"), Qt::LeftButton);
    // The refusal is awaited before the preference is read: the sidebar was already stored as
    // collapsed before the click, so the next wait alone could pass before the change had been
    // tried and undone.
    ASSERT_TRUE(waitUntil(answered(400)));
    // The change is undone and nothing is said.
    ASSERT_TRUE(waitUntil([&] { return state.preferences().preferences().sidebarCollapsed(); }));
    drainEvents();
    EXPECT_TRUE(shell->sidebar()->inputs().rail);
    EXPECT_EQ(Toast::current(), nullptr);
}

TEST_F(ShellLayout, HomeSelectsOnTheShellAboveOrMakesAFreshOneTheOnlyPage) {
    open();
    // A widget inside the shell is enough to find it, so the call only changes the tab and the
    // shell stays.
    AppShell::home(shell->sectionPage(ShellTab::devices), ShellTab::store);
    EXPECT_EQ(shell->tab(), ShellTab::store);

    auto* page = new NamedPage(QStringLiteral("Over the shell"));
    root->push(page);
    // The old shell is deleted when the fresh one replaces it. A QPointer turns null then, so the
    // comparison below holds even if the new shell is allocated at the same address.
    QPointer<AppShell> old(shell);
    // This page lies on the root navigator beside the shell, not within it, so there is no shell
    // above it to select on.
    AppShell::home(page, ShellTab::learn);
    drainEvents();
    ASSERT_EQ(root->depth(), 1);
    auto* fresh = qobject_cast<AppShell*>(root->top());
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old.data());
    EXPECT_EQ(fresh->tab(), ShellTab::learn);
    EXPECT_FALSE(fresh->canGoBack());
    EXPECT_EQ(AppShell::live(), fresh);
}
