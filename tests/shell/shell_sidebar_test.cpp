// The sidebar inside the signed-in shell: its key hints beside the shell's own key bindings,
// the notifications beside the rail, and the phone rows of the demo account.

#include "shell_fixture.h"

#include "shell/shell_tab.h"
#include "state/notifications_area.h"
#include "support/test_clock.h"
#include "widgets/app_sidebar.h"
#include "widgets/control_hints.h"
#include "widgets/key_hint.h"
#include "widgets/sidebar_identity.h"
#include "widgets/sidebar_group_tree.h"
#include "widgets/sidebar_phone_list.h"
#include "widgets/sidebar_phones.h"

#include <QLineEdit>
#include <QScrollBar>

using namespace test;

namespace {

class ShellSidebar : public ShellTest {
protected:
    void SetUp() override {
        // Installed before the key layer when this suite runs alone (as ctest runs it): the
        // layer then consumes Ctrl+1's press before the hints see it.
        ControlHints::ensure();
        ShellTest::SetUp();
    }
    void TearDown() override {
        if (window) QTest::keyRelease(keyTarget(), Qt::Key_Control);
        ShellTest::TearDown();
    }

    QWidget* keyTarget() const { return QApplication::focusWidget() ? QApplication::focusWidget() : window.get(); }
    QStringList badges() const {
        QStringList texts;
        for (const KeyBadge* badge : window->findChildren<KeyBadge*>())
            if (badge->isVisible()) texts << badge->text();
        std::sort(texts.begin(), texts.end());
        return texts;
    }
    // The phone rows shown: the search results, else those under "All phones" in the tree.
    SidebarPhoneList* list() const {
        SidebarPhones* area = shell->sidebar()->phoneArea();
        if (area->shown() != SidebarPhones::Shown::tree) return area->list();
        SidebarPhoneList* all = area->tree()->phonesOf(QStringLiteral("_ungrouped"));
        return all ? all : area->list();
    }
    QModelIndex rowOf(const QString& id) const {
        return list()->model()->index(list()->phoneModel()->rowOf(id), 0);
    }
};

}  // namespace

TEST_F(ShellSidebar, HoldingControlShowsTheHintsAndControlOneStillSelectsDevices) {
    signIn();
    open(ShellTab::store);
    TestClock clock;   // from here on the hold is timed by the test
    QTest::keyPress(keyTarget(), Qt::Key_Control);
    clock.advance(ControlHints::holdDelay - std::chrono::milliseconds(1));
    EXPECT_TRUE(badges().isEmpty());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(badges(), (QStringList{",", "1", "2", "3", "4", "5", "F"}));

    // The key layer takes Ctrl+1 for itself; the hints still see the 1 go down.
    QTest::keyPress(keyTarget(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_TRUE(badges().isEmpty());
    drainEvents();
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    QTest::keyRelease(keyTarget(), Qt::Key_1, Qt::ControlModifier);
    QTest::keyRelease(keyTarget(), Qt::Key_Control);
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(badges().isEmpty());
}

TEST_F(ShellSidebar, NotificationsOpenBesideTheRailOnlyWhereTheWindowHasRoom) {
    signIn();
    // Nothing unread, so the entries go by their plain names.
    ASSERT_TRUE(waitUntil([&] { return !state.notificationsArea().notifications().isEmpty(); }));
    state.notificationsArea().markAllNotificationsRead();
    open(ShellTab::devices, QSize(899, 700));
    QTest::mouseClick(named("Show the sidebar"), Qt::LeftButton);
    drainEvents();
    ASSERT_NE(shell->overlaySidebar(), nullptr);
    QTest::mouseClick(findNamed(*shell->overlaySidebar(), "Notifications"), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(shell->swap(), std::nullopt);
    // A side panel instead, which Escape closes.
    ASSERT_NE(named("Close notifications"), nullptr);
    key(Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(named("Close notifications"), nullptr);

    resize(1360, 900);
    drainEvents();
    QTest::mouseClick(findNamed(*shell->sidebar(), "Notifications"), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(shell->swap(), -1);
    EXPECT_TRUE(shell->sidebar()->inputs().rail);
    QWidget* item = findNamed(*shell->sidebar(), "Notifications");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(item)->state().selected);
    // Again closes it.
    QTest::mouseClick(item, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(shell->swap(), std::nullopt);
}

TEST_F(ShellSidebar, TheRowsShowTheAccountsPhonesAndOpenThemInThePane) {
    standin().control("phone_state", QJsonObject{{"id", "ph-1002"}, {"state", "provisioning"}, {"progress", 37}});
    standin().control("phone_state", QJsonObject{{"id", "ph-1003"}, {"state", "expired"}});
    signIn();
    open();
    ASSERT_EQ(list()->model()->rowCount(), 3);
    const auto note = [&](const char* id) {
        const auto found = sidebarRowNote(*state.phones().deviceOrNull(id), false);
        return found ? found->text : QString();
    };
    EXPECT_EQ(note("ph-1002"), QStringLiteral("Setting up · 37%"));
    EXPECT_EQ(note("ph-1003"), QStringLiteral("Expired"));
    EXPECT_EQ(shell->sidebar()->identity()->shownName(), QStringLiteral("Demo User"));

    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(rowOf("ph-1001")).center());
    drainEvents();
    EXPECT_EQ(shell->shownPhone(), QStringLiteral("ph-1001"));
    EXPECT_TRUE(list()->selectionModel()->isSelected(rowOf("ph-1001")));

    // The sidebar's search is the shell's.
    QLineEdit* field = shell->sidebar()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("shop"));
    drainEvents();
    EXPECT_EQ(shell->search().text(), QStringLiteral("shop"));
    EXPECT_EQ(list()->model()->rowCount(), 1);
}

// At this window height the rows left after ph-1003 goes fit the list only without the free
// space after the last row: the scroll bar comes once, for that space, and the list settles.
TEST_F(ShellSidebar, APhoneLeavingAListThatFitsOnlyWithoutItsEndSpaceSettlesWithAScrollBar) {
    signIn();
    open(0, QSize(1000, 568));
    // Blanks list every phone flat, as the search's own scrolled list.
    shell->search().setText(QStringLiteral(" "));
    drainEvents();
    ASSERT_EQ(list()->model()->rowCount(), 3);
    standin().control("provision_fail", QJsonObject{{"id", "ph-1003"}, {"removed", true}});
    ASSERT_TRUE(waitUntil([&] { return list()->model()->rowCount() == 2; }));
    drainEvents();

    SidebarPhoneList& phones = *list();
    const int rows = 2 * SidebarPhoneList::rowHeight();
    const int port = phones.viewport()->height();
    EXPECT_LE(rows, port);
    EXPECT_GT(rows + SidebarPhoneList::endSpace, port);
    QScrollBar& bar = *phones.verticalScrollBar();
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.maximum(), rows + SidebarPhoneList::endSpace - port);
    EXPECT_EQ(phones.visualRect(rowOf("ph-1002")).width(), phones.viewport()->width());
}

// The search's own list scrolled down: another search starts at the top, even one that finds
// the same phones; a phone changing keeps the place.
TEST_F(ShellSidebar, AnotherSearchStartsTheListAtTheTopAndAPhoneChangingKeepsThePlace) {
    standin().control("phones/generate", QJsonObject{{"account", "demo@orvane.example"}, {"count", 200}});
    signIn();
    ASSERT_TRUE(waitUntil([&] { return state.phones().devices().size() == 203; }));
    open(0, QSize(1000, 700));
    QLineEdit* field = shell->sidebar()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field, QStringLiteral("shop"));
    drainEvents();
    const int rows = list()->model()->rowCount();
    ASSERT_GT(rows, 1);
    QScrollBar* bar = list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    drainEvents();
    const int place = bar->value();
    ASSERT_GT(place, 0);

    QString generated;
    for (int row = 0; row < rows && generated.isEmpty(); ++row)
        if (list()->phoneModel()->idAt(row).startsWith(QStringLiteral("gen-"))) generated = list()->phoneModel()->idAt(row);
    ASSERT_FALSE(generated.isEmpty());
    const bool wasOnline = state.phones().deviceOrNull(generated)->status == DeviceStatus::online;
    standin().control("phone_state", QJsonObject{{"id", generated}, {"state", wasOnline ? "offline" : "online"}});
    ASSERT_TRUE(waitUntil([&] { return !state.phones().refreshingDevices(); }));
    run(state.phones().refreshDevices());
    drainEvents();
    ASSERT_EQ(state.phones().deviceOrNull(generated)->status, wasOnline ? DeviceStatus::offline : DeviceStatus::online);
    EXPECT_EQ(bar->value(), place);

    // The keyboard's row stays on its phone through the searches below while they find it.
    QString kept;
    for (int row = 0; row < rows && kept.isEmpty(); ++row)
        if (list()->model()->index(row, 0).data().toString().startsWith(QStringLiteral("Shop 1"))) kept = list()->phoneModel()->idAt(row);
    ASSERT_FALSE(kept.isEmpty());
    list()->setCurrentIndex(rowOf(kept));
    bar->setValue(place);
    drainEvents();
    ASSERT_EQ(bar->value(), place);
    const auto current = [&] { return list()->currentIndex().isValid() ? list()->phoneModel()->idAt(list()->currentIndex().row()) : QString(); };

    // "sho" finds what "shop" found.
    QTest::keyClick(field, Qt::Key_Backspace);
    drainEvents();
    ASSERT_EQ(shell->search().text(), QStringLiteral("sho"));
    ASSERT_EQ(list()->model()->rowCount(), rows);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(current(), kept);

    bar->setValue(bar->maximum() / 2);
    drainEvents();
    ASSERT_GT(bar->value(), 0);
    QTest::keyClicks(field, QStringLiteral("p 1"));
    drainEvents();
    ASSERT_GT(list()->model()->rowCount(), 0);
    ASSERT_LT(list()->model()->rowCount(), rows);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(current(), kept);
}
