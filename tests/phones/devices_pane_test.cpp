// The phones pane's grid, banners, toolbar, choosing and keys as the shell shows them, against
// the stand-in: real widgets found by their names, clicks and keys played with QTest.

#include "phones_fixture.h"

#include "models/device_group.h"
#include "models/preferences.h"
#include "phones/add_pill_switch.h"
#include "phones/chosen_frame.h"
#include "phones/device_groups.h"
#include "phones/devices_banners.h"
#include "phones/devices_grid.h"
#include "phones/devices_grid_metrics.h"
#include "phones/devices_toolbar.h"
#include "state/preferences_area.h"
#include "state/sharing_area.h"
#include "widgets/alert_banner.h"
#include "widgets/app_dropdown.h"
#include "widgets/marquee_selection.h"
#include "widgets/shared_text.h"
#include "widgets/toolbar_button.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

using namespace test;
using namespace std::chrono_literals;

namespace {

const QString fleetEmail = QStringLiteral("fleet@orvane.example");

class DevicesPane : public PhonesTest {
protected:
    // The banners these tests look at stand alone: no live incident above them.
    void SetUp() override {
        // The base runs first, and the incidents are emptied before any test signs in, so the
        // first load finds none.
        PhonesTest::SetUp();
        standin().control(QStringLiteral("incidents"), QJsonObject{{"items", QJsonArray()}});
    }
    // The demo account with `extra` generated phones besides its three.
    void signInWith(int extra) {
        // Generated before the sign-in, so that the first list already holds them and the wait
        // below can count on 3 + extra.
        if (extra > 0) standin().control(QStringLiteral("phones/generate"), QJsonObject{{"account", "demo@orvane.example"}, {"count", extra}});
        signIn();
        ASSERT_TRUE(waitUntil([&] { return state.phones().devices().size() == 3 + extra; }));
    }
    // The pane of the fleet account, one of whose phones is nearly full.
    void openFleet() {
        ASSERT_FALSE(run(state.signInArea().signIn(fleetEmail, QStringLiteral("demo-password"))));
        ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded() && state.phones().deviceOrNull(QStringLiteral("ph-3001")); }));
        open();
    }
    // The service reports the storage in use with the phone's metrics every 5 s, once the
    // realtime channel (opened after the first load) listens.
    void waitForStorageBanner() {
        // Every try moves the service's clock on by one more report, because a report made before
        // the channel listens does not reach the pane. Handling events in between lets the channel
        // open and the report arrive.
        ASSERT_TRUE(waitUntil([&] {
            standin().advance(5s);
            QCoreApplication::processEvents();
            return pane()->banners()->storageBanner() != nullptr;
        }));
        drainEvents();
    }
    // The pane `width` wide, whatever the sidebar beside it takes.
    void paneWidth(int width) {
        // The sidebar beside the pane changes its form with the window's width: a few steps.
        for (int step = 0; step < 4 && pane()->width() != width; ++step) {
            // The window changes by what the pane lacks: with a pane of 1000 in a window of 1240,
            // a wanted 800 gives a window of 1040. If the sidebar then changes its own width, the
            // next step corrects the rest.
            resize(window->width() + width - pane()->width(), window->height());
            drainEvents();
        }
        ASSERT_EQ(pane()->width(), width);
    }
    void search(const QString& text) {
        shell->search().setText(text);
        drainEvents();
    }
    // Null while the phone has no tile. A tile is kept when a search hides its phone, so a result
    // that is not null does not prove that it is on screen.
    QWidget* tile(const QString& id) const { return pane()->tileOf(id) ? pane()->tileOf(id)->pressable() : nullptr; }
    void click(const QString& id, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton) {
        QWidget* target = tile(id);
        ASSERT_NE(target, nullptr) << id.toStdString();
        QTest::mouseClick(target, button, modifiers, target->rect().center());
        drainEvents();
    }
    // The order counts: the tests compare it with the order of clicking or, for a range, with the
    // order of the list.
    QStringList chosen() const { return pane()->choice().chosen(); }
    // Every phone in recently used order, as the grid lists them without a view.
    QStringList shownIds() const {
        // Reads the pane's list and not its widgets, so it follows the current search, filters and
        // sort and also holds phones whose rows are not built.
        QStringList ids;
        for (const RozorOdive& phone : pane()->visible(state)) ids << phone.id;
        return ids;
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Keys go to the focused widget, or to the window if there is none. Tests for the grid's
        // own keys therefore focus the marquee first.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, Qt::Key(key), modifiers);
        drainEvents();
    }
    void scrollTo(int value) {
        pane()->scrollArea()->verticalScrollBar()->setValue(value);
        drainEvents();
        drainEvents();
    }
};

}  // namespace

TEST_F(DevicesPane, FivePhonesInFourColumnsStartWithTheAddTile) {
    signInWith(2);
    open();
    paneWidth(800);
    DevicesGrid* grid = pane()->grid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->columns(), 4);
    EXPECT_DOUBLE_EQ(grid->tileWidth(), DevicesGridMetrics::maxTile);   // (800 - 40 - 36) / 4 = 181
    EXPECT_EQ(grid->rowCount(), 2);
    const QStringList ids = shownIds();
    // The add tile is the cell with the null key, which is why builtTile(QString()) finds it
    // below.
    EXPECT_EQ(grid->cells(), QStringList{QString()} + ids);
    // Row 0: the add tile and three phones; row 1: two phones, two empty cells.
    QWidget* add = named(QStringLiteral("Add a new phone"));
    ASSERT_NE(add, nullptr);
    const int firstRow = grid->builtTile(ids[0])->y();
    EXPECT_EQ(grid->builtTile(QString())->y(), firstRow);
    EXPECT_EQ(grid->builtTile(ids[2])->y(), firstRow);
    EXPECT_GT(grid->builtTile(ids[3])->y(), firstRow);
    // The add tile moves each phone on by one, so ids[3] is cell 4, and with 4 columns that is the
    // first cell of row 1.
    EXPECT_EQ(grid->builtTile(ids[3])->x(), DevicesGridMetrics::sidePadding);
    EXPECT_EQ(grid->builtTile(ids[4])->y(), grid->builtTile(ids[3])->y());

    // Any search takes the add tile away; clearing it brings it back.
    search(QStringLiteral("rig"));
    EXPECT_EQ(named(QStringLiteral("Add a new phone")), nullptr);
    // The first cell now holds a phone, so the add tile's cell is gone from the grid and not
    // merely hidden.
    EXPECT_EQ(grid->cells().first(), QStringLiteral("ph-1003"));
    search(QString());
    EXPECT_NE(named(QStringLiteral("Add a new phone")), nullptr);
}

// (Six columns from 1400 need a wider window than the offscreen screen allows; the rule itself
// is tested in devices_layout_test.cpp.)
TEST_F(DevicesPane, TheWidthSetsTheColumns) {
    signIn();
    open();
    struct Case { int width; int columns; };
    // One open pane goes through all the widths, so the columns have to follow a live resize and
    // not just the first layout.
    for (const Case c : {Case{599, 3}, Case{600, 4}, Case{1040, 5}}) {
        SCOPED_TRACE(c.width);
        paneWidth(c.width);
        EXPECT_EQ(pane()->grid()->columns(), c.columns);
    }
}

TEST_F(DevicesPane, ScrollingTheAddTileHalfAwayShowsThePillAndBackHidesIt) {
    signInWith(40);
    open(ShellTab::devices, QSize(1360, 700));
    // A fresh pane shows no pill before its first check.
    EXPECT_TRUE(pane()->addInView());
    EXPECT_FALSE(pane()->pillSwitch()->isShown());
    QWidget* add = named(QStringLiteral("Add a new phone"));
    ASSERT_NE(add, nullptr);
    // The scroll value at which the tile's top meets the top of the view. With a top of 100 and a
    // height of 200, the two positions below are 202 and 198, leaving 98 and then 102 pixels in
    // view: just under and just over half.
    const int addTop = add->mapTo(pane()->grid(), QPoint(0, 0)).y() + pane()->grid()->y();
    // Less than half of it left in view.
    scrollTo(addTop + add->height() / 2 + 2);
    ASSERT_TRUE(waitUntil([&] { return !pane()->addInView(); }));
    EXPECT_TRUE(pane()->pillSwitch()->isShown());
    EXPECT_NE(named(QStringLiteral("Add phone")), nullptr);
    // More than half back in view.
    scrollTo(addTop + add->height() / 2 - 2);
    ASSERT_TRUE(waitUntil([&] { return pane()->addInView(); }));
    EXPECT_FALSE(pane()->pillSwitch()->isShown());

    // Scrolled far: the add tile's row is no longer built, and a search hides the pill.
    scrollTo(pane()->scrollArea()->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitUntil([&] { return pane()->pillSwitch()->isShown(); }));
    // The pill shows although the add tile has no built widget any more, so deciding whether the
    // tile is in view cannot rely on that widget being there.
    EXPECT_EQ(pane()->grid()->builtTile(QString()), nullptr);
    search(QStringLiteral("a"));
    EXPECT_FALSE(pane()->pillSwitch()->isShown());
    // Its tap selects the store.
    search(QString());
    scrollTo(pane()->scrollArea()->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitUntil([&] { return pane()->pillSwitch()->isShown(); }));
    QTest::mouseClick(named(QStringLiteral("Add phone")), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(shell->tab(), ShellTab::store);
}

TEST_F(DevicesPane, OnlyTheRowsInViewAreBuilt) {
    signInWith(200);
    open(ShellTab::devices, QSize(1360, 700));
    DevicesGrid* grid = pane()->grid();
    // 203 phones and the add tile make 204 cells, rounded up to whole rows: 5 columns would give
    // 208 / 5 = 41.
    EXPECT_EQ(grid->rowCount(), (203 + 1 + grid->columns() - 1) / grid->columns());
    // A loose upper bound of eight rows, enough to tell a grid that builds what is near the view
    // from one that builds all 204 cells.
    EXPECT_LT(grid->builtKeys().size(), 8 * grid->columns());
    const QString last = shownIds().last();
    EXPECT_EQ(pane()->tileOf(last), nullptr);
    scrollTo(pane()->scrollArea()->verticalScrollBar()->maximum());
    EXPECT_NE(grid->builtTile(last), nullptr);
    EXPECT_EQ(grid->builtTile(shownIds().first()), nullptr);
}

TEST_F(DevicesPane, APhoneLowOnStorageShowsItsBanner) {
    ASSERT_NO_FATAL_FAILURE(openFleet());
    // The first load brings no storage banner; it takes a metrics report, which the next step
    // waits for.
    EXPECT_TRUE(pane()->banners()->keys().isEmpty());
    ASSERT_NO_FATAL_FAILURE(waitForStorageBanner());
    AlertBanner* banner = pane()->banners()->storageBanner();
    EXPECT_EQ(banner->faceText(), QStringLiteral("Media phone is low on storage, 56.25 / 64 GB used; free up space"));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(pane()->banners()->keys(), QStringList{QStringLiteral("storage")});
}

TEST_F(DevicesPane, TheStorageBannerFollowsItsPhoneInPlace) {
    ASSERT_NO_FATAL_FAILURE(openFleet());
    ASSERT_NO_FATAL_FAILURE(waitForStorageBanner());
    // A QPointer turns null when its widget is deleted, so a banner that was replaced by a new one
    // is noticed.
    const QPointer<AlertBanner> banner = pane()->banners()->storageBanner();
    banner->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(banner->hasFocus());

    run(state.phones().rename(QStringLiteral("ph-3001"), QStringLiteral("Studio phone")));
    drainEvents();

    ASSERT_FALSE(banner.isNull());
    EXPECT_EQ(pane()->banners()->storageBanner(), banner.data());
    // Focus survives only if the banner is updated in place; a rebuilt banner would lose it for
    // someone using the keyboard.
    EXPECT_TRUE(banner->hasFocus());
    EXPECT_EQ(banner->faceText(), QStringLiteral("Studio phone is low on storage, 56.25 / 64 GB used; free up space"));
}

TEST_F(DevicesPane, CtrlClicksAndAShiftClickChooseARangeAndThePlainClickOpens) {
    signInWith(3);
    open();
    const QStringList ids = shownIds();
    for (int i : {0, 4, 2}) click(ids[i], Qt::ControlModifier);
    // Ctrl+clicks are kept in the order they were made, here 0, 4, 2, which makes ids[2] the last
    // one clicked.
    EXPECT_EQ(chosen(), (QStringList{ids[0], ids[4], ids[2]}));
    EXPECT_NE(named(QStringLiteral("3 chosen")), nullptr);
    EXPECT_TRUE(qobject_cast<ChosenFrame*>(pane()->grid()->builtTile(ids[0]))->isChosen());
    click(ids[5], Qt::ShiftModifier);
    // The range runs from the last Ctrl+clicked phone, ids[2], to ids[5] and replaces the choice,
    // so ids[0] drops out. Its phones come in list order.
    EXPECT_EQ(chosen(), (QStringList{ids[2], ids[3], ids[4], ids[5]}));
    EXPECT_FALSE(qobject_cast<ChosenFrame*>(pane()->grid()->builtTile(ids[0]))->isChosen());

    // A right click on a tile outside the choice empties it.
    click(ids[0], Qt::NoModifier, Qt::RightButton);
    EXPECT_TRUE(chosen().isEmpty());
    EXPECT_NE(named(QStringLiteral("Select")), nullptr);

    // A plain click with two chosen empties the choice and opens the phone.
    click(ids[1], Qt::ControlModifier);
    click(ids[3], Qt::ControlModifier);
    ASSERT_EQ(chosen().size(), 2);
    click(QStringLiteral("ph-1003"));
    EXPECT_TRUE(chosen().isEmpty());
    // Opening a phone makes it the most recently used one, which is how the test sees that the
    // click opened it.
    EXPECT_EQ(state.phones().byRecentlyUsed().first().id, QStringLiteral("ph-1003"));
}

TEST_F(DevicesPane, ChoosingModeTogglesAndChosenPhonesHiddenByASearchStayCounted) {
    signInWith(3);
    open();
    QTest::mouseClick(named(QStringLiteral("Select")), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(pane()->choice().choosing());
    EXPECT_NE(named(QStringLiteral("Cancel")), nullptr);
    // In choosing mode a plain click chooses the phone instead of opening it, and it is also where
    // the Shift+click that follows starts its range.
    click(QStringLiteral("ph-1001"));
    click(QStringLiteral("ph-1002"), Qt::ShiftModifier);
    EXPECT_EQ(chosen(), (QStringList{"ph-1001", "ph-1002"}));
    search(QStringLiteral("rig"));
    // The search now hides both chosen phones. The count comes from the choice and not from the
    // visible tiles, so it still says 2.
    EXPECT_NE(named(QStringLiteral("2 chosen")), nullptr);
    EXPECT_NE(named(QStringLiteral("Actions")), nullptr);
    // A click on free space empties the choice; choosing mode stays.
    QWidget* viewport = pane()->scrollArea()->viewport();
    // The bottom right corner of the view lies clear of the tiles left by the search, so the click
    // lands on free space.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() - 5, viewport->height() - 5));
    drainEvents();
    EXPECT_TRUE(chosen().isEmpty());
    EXPECT_TRUE(pane()->choice().choosing());
    // Escape in the grid ends choosing mode.
    pane()->marquee()->setFocus();
    key(Qt::Key_Escape);
    // selectionMode() is checked here instead of choosing(): it has to be false once nothing is
    // chosen and choosing mode is over.
    EXPECT_FALSE(pane()->choice().selectionMode());
    EXPECT_NE(named(QStringLiteral("Select")), nullptr);
}

TEST_F(DevicesPane, CtrlAChoosesThePhonesTheFilterShows) {
    signInWith(7);
    open();
    search(QStringLiteral("rig"));
    // Two of the ten phones match, so a Ctrl+A that ignored the search would choose more than 2.
    ASSERT_EQ(shownIds().size(), 2);
    pane()->marquee()->setFocus();
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(chosen().size(), 2);
    EXPECT_NE(named(QStringLiteral("2 chosen")), nullptr);
    // Ctrl+A makes a choice without switching choosing mode on; the two are separate states.
    EXPECT_FALSE(pane()->choice().choosing());
}

TEST_F(DevicesPane, RefreshKeysReloadAndCtrlFSelectsTheSearch) {
    signIn();
    open();
    drainEvents();
    // The sign-in has already read the list, so the reads are counted from here.
    const int before = listReads();
    key(Qt::Key_F5);
    // Waits for the refresh to end as well as for its read, so that the next key does not meet one
    // still under way.
    ASSERT_TRUE(waitUntil([&] { return listReads() == before + 1 && !state.phones().refreshingDevices(); }));
    key(Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return listReads() == before + 2 && !state.phones().refreshingDevices(); }));
    // With Shift added, the key is no refresh, and the number of reads stays as it was.
    key(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    drainEvents();
    EXPECT_EQ(listReads(), before + 2);

    search(QStringLiteral("work"));
    // Qt reports a focus widget only for an active window, so the window is made active before the
    // focus is looked at.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    key(Qt::Key_F, Qt::ControlModifier);
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(pane()->toolbar()->isAncestorOf(edit));
    // The old search stays but is selected, so the next typed letter replaces it.
    EXPECT_EQ(edit->selectedText(), QStringLiteral("work"));
}

TEST_F(DevicesPane, TheBandStartsOnlyOnFreeSpaceAndChoosesTheTilesItTouches) {
    signIn();
    open();
    MarqueeSelection* band = pane()->marquee();
    // Plays a press, a move and a release on one widget and tells whether the band was drawn. The
    // move event is built by hand with the left button held, which makes it a drag. The state is
    // read before the release because the release ends the band.
    auto drag = [&](QWidget* from, QPoint start, QPoint end) {
        QTest::mousePress(from, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(end), from->mapToGlobal(QPointF(end)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(from, &move);
        const bool dragging = band->isDragging();
        QTest::mouseRelease(from, Qt::LeftButton, {}, end);
        drainEvents();
        return dragging;
    };
    QWidget* viewport = pane()->scrollArea()->viewport();
    QWidget* onTile = tile(QStringLiteral("ph-1001"));
    ASSERT_NE(onTile, nullptr);
    // The middle of a tile in the first row, in the viewport's coordinates; its height tells the
    // last drag how far up to go.
    const QPoint overRow = onTile->mapTo(viewport, QPoint(onTile->width() / 2, onTile->height() / 2));
    // On a tile, the toolbar or the add tile: no band.
    EXPECT_FALSE(drag(onTile, QPoint(10, 10), QPoint(60, 60)));
    EXPECT_FALSE(drag(pane()->toolbar(), QPoint(5, 5), QPoint(60, 300)));
    QWidget* add = named(QStringLiteral("Add a new phone"));
    EXPECT_FALSE(drag(add, QPoint(10, 10), QPoint(60, 60)));
    EXPECT_TRUE(chosen().isEmpty());
    // From the free space below the tiles up over the first row: every tile touched is chosen.
    const QPoint low(viewport->width() - 10, viewport->height() - 10);
    // From the bottom right corner to the left edge at half the tiles' height, the band's
    // rectangle crosses all three tiles. Touching a tile is enough, since it does not enclose
    // them.
    EXPECT_TRUE(drag(viewport, low, QPoint(0, overRow.y())));
    EXPECT_EQ(chosen().size(), 3);
    // The grid has the focus after a drag, so the keys that act on the choice reach it.
    EXPECT_EQ(QApplication::focusWidget(), pane()->marquee());
}

TEST_F(DevicesPane, ADeletedChosenGroupReadsGroupZeroWithoutEditing) {
    signIn();
    open();
    // Without any groups the toolbar has no group choice at all.
    EXPECT_EQ(pane()->toolbar()->groupChoice(), nullptr);
    DeviceGroup work;
    work.id = QStringLiteral("g-work");
    work.name = QStringLiteral("Work");
    work.devices = {QStringLiteral("ph-1001")};
    // The group is captured by value, so the update does not depend on the local variable when it
    // is applied.
    auto store = [work](Preferences& p) { p.setDeviceGroups({work}); };
    run(state.preferences().updatePreferences(store));
    drainEvents();
    ASSERT_NE(pane()->toolbar()->groupChoice(), nullptr);
    EXPECT_EQ(pane()->toolbar()->groupChoice()->shownText(), QStringLiteral("All devices (3)"));
    pane()->setGroup(QStringLiteral("g-work"));
    drainEvents();
    EXPECT_EQ(pane()->toolbar()->groupChoice()->shownText(), QStringLiteral("Work (1)"));
    EXPECT_NE(named(QStringLiteral("Edit group")), nullptr);
    auto remove = [](Preferences& p) { p.setDeviceGroups({}); };
    run(state.preferences().updatePreferences(remove));
    drainEvents();
    ASSERT_NE(pane()->toolbar()->groupChoice(), nullptr);
    // The deleted group is still the one chosen, so the control stays although no groups are left,
    // and it counts 0 phones. With no group behind it, there is nothing to edit.
    EXPECT_EQ(pane()->toolbar()->groupChoice()->shownText(), QStringLiteral("Group (0)"));
    EXPECT_EQ(named(QStringLiteral("Edit group")), nullptr);
}

// A phone list the program cannot read (an element that is no object) fails the load like a
// refusal: the failed state with its retry, which then lists the phones.
TEST_F(DevicesPane, AnUnreadablePhoneListShowsTheFailedStateWithItsRetry) {
    // The first element is readable and the second is not: one bad element fails the whole list
    // instead of being skipped.
    const QJsonObject broken{{"body", QJsonObject{{"devices", QJsonArray{QJsonObject{{"id", "ph-x"}, {"name", "X"}}, "a text"}}}}};
    standin().script(QStringLiteral("GET"), QStringLiteral("/v1/devices"), {broken});
    // The sign-in itself succeeds although the list cannot be read; the failure shows only in
    // firstLoadFailed(), and the session stays signed in.
    ASSERT_FALSE(run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
    ASSERT_TRUE(waitUntil([&] { return state.firstLoadFailed(); }));
    open();
    EXPECT_NE(named(QStringLiteral("Couldn't load your phones")), nullptr);
    EXPECT_TRUE(state.signedIn());
    QTest::mouseClick(named(QStringLiteral("Try again")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded(); }));
    drainEvents();
    EXPECT_EQ(named(QStringLiteral("Couldn't load your phones")), nullptr);
    EXPECT_FALSE(state.phones().devices().isEmpty());
}

TEST_F(DevicesPane, AFailedFirstLoadOffersARetryThatLoadsAgain) {
    const QJsonObject refusal{{"status", 422}, {"body", QJsonObject{{"error", QJsonObject{{"code", "invalid_request"}, {"message", "Not now."}}}}}};
    standin().script(QStringLiteral("GET"), QStringLiteral("/v1/devices"), {refusal});
    ASSERT_FALSE(run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
    ASSERT_TRUE(waitUntil([&] { return state.firstLoadFailed(); }));
    open();
    EXPECT_NE(named(QStringLiteral("Couldn't load your phones")), nullptr);
    // The failed state shows no add tile either: the message and its retry stand in place of the
    // grid.
    EXPECT_EQ(named(QStringLiteral("Add a new phone")), nullptr);
    // The retry loads again, slowly this time: the placeholders show meanwhile.
    standin().script(QStringLiteral("GET"), QStringLiteral("/v1/devices"), {QJsonObject{{"delay_ms", 2000}, {"body", QJsonObject{{"devices", QJsonArray()}}}}});
    drainEvents();
    QTest::mouseClick(named(QStringLiteral("Try again")), Qt::LeftButton);
    // The scripted delay of two seconds leaves time to see the placeholders before the empty list
    // arrives.
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("Loading your phones")) != nullptr; }));
    EXPECT_EQ(named(QStringLiteral("Couldn't load your phones")), nullptr);
    // No phones at all: the empty form, whose "New phone" selects the store.
    ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded(); }));
    drainEvents();
    EXPECT_NE(named(QStringLiteral("Your cloud phone,\nready whenever you are.")), nullptr);
    QWidget* body = pane()->scrollArea()->widget();
    // Looked up inside the scrolled body, because the toolbar can have a "New phone" button as
    // well.
    QTest::mouseClick(findNamed(*body, QStringLiteral("New phone")), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(shell->tab(), ShellTab::store);
}

TEST_F(DevicesPane, TheHiddenPillLetsClicksThroughToTheTileBelow) {
    signInWith(40);
    open(ShellTab::devices, QSize(1100, 700));
    paneWidth(800);   // the tiles fill the width up to the pane's padding
    AddPillSwitch* pill = pane()->pillSwitch();
    // The test means something only while the pill is hidden, and the fresh pane with its add tile
    // in view provides that.
    ASSERT_FALSE(pill->isShown());
    // A point of the pill's rectangle over a tile of the last row in view.
    const QRect area(pill->mapTo(window.get(), QPoint(0, 0)), pill->size());
    QPoint at;
    QString hit;
    // Tries points two pixels apart within the pill's rectangle, in window coordinates, and stops
    // at the first one inside a visible tile. That gives both the point to click and the phone
    // expected to be chosen.
    for (int y = area.top(); y <= area.bottom() && hit.isEmpty(); y += 2)
        for (int x = area.left(); x <= area.right() && hit.isEmpty(); x += 2)
            for (const QString& id : pane()->grid()->builtKeys())
                if (QWidget* t = tile(id); t && t->isVisible() && QRect(t->mapTo(window.get(), QPoint(0, 0)), t->size()).contains(QPoint(x, y))) {
                    hit = id;
                    at = QPoint(x, y);
                }
    ASSERT_FALSE(hit.isEmpty()) << "no tile under the pill";
    // childAt() gives the widget that lies at the point for the window, which must be neither the
    // pill nor a part of it.
    QWidget* under = window->childAt(at);
    ASSERT_NE(under, nullptr);
    EXPECT_FALSE(under == pill || pill->isAncestorOf(under));
    // Sent to the native window and not to the tile, so that Qt itself decides which widget gets
    // it. A click given directly to the tile would pass even with the pill in the way.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::ControlModifier, at);
    drainEvents();
    EXPECT_EQ(chosen(), QStringList{hit});
}

TEST_F(DevicesPane, TheScrollBarNeitherDrawsABandNorEmptiesTheChoice) {
    signInWith(40);
    open(ShellTab::devices, QSize(1360, 700));
    const QStringList ids = shownIds();
    // Two phones are chosen first, because an emptied choice could not be noticed otherwise.
    click(ids[0], Qt::ControlModifier);
    click(ids[1], Qt::ControlModifier);
    ASSERT_EQ(chosen().size(), 2);
    QScrollBar* bar = pane()->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // A click on the track, then a drag of the thumb.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 4));
    drainEvents();
    EXPECT_EQ(chosen().size(), 2);
    const QPoint thumb(bar->width() / 2, 4);
    QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
    // The pointer ends 200 pixels to the left of the bar, over the pane. The bar had the press, so
    // the drag remains its own and no band may start.
    QMouseEvent move(QEvent::MouseMove, QPointF(thumb + QPoint(-200, 200)), bar->mapToGlobal(QPointF(thumb + QPoint(-200, 200))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    EXPECT_FALSE(pane()->marquee()->isDragging());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb + QPoint(-200, 200));
    drainEvents();
    EXPECT_EQ(chosen().size(), 2);
}

TEST_F(DevicesPane, ClearFiltersClearsEverythingButTheSort) {
    signIn();
    open();
    DeviceGroup work;
    work.id = QStringLiteral("g-work");
    work.name = QStringLiteral("Work");
    work.devices = {QStringLiteral("ph-1001")};
    auto store = [work](Preferences& p) { p.setDeviceGroups({work}); };
    run(state.preferences().updatePreferences(store));
    drainEvents();
    // The sort is changed from its default too; otherwise its survival below would prove nothing.
    pane()->setSort(DeviceSort::name);
    pane()->setGroup(QStringLiteral("g-work"));
    pane()->setStatusFilter(DeviceFilter::maintenance);
    // No phone is in this region, so the list is empty and the form with "Clear filters" appears.
    pane()->setRegionFilter(QStringLiteral("nowhere"));
    search(QStringLiteral("no such phone"));
    QWidget* clear = named(QStringLiteral("Clear filters"));
    ASSERT_NE(clear, nullptr);
    EXPECT_NE(named(QStringLiteral("No devices match")), nullptr);
    QTest::mouseClick(clear, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(pane()->query(), QString());
    EXPECT_EQ(shell->search().text(), QString());
    EXPECT_FALSE(pane()->statusFilter().has_value());
    EXPECT_FALSE(pane()->regionFilter().has_value());
    EXPECT_FALSE(pane()->groupId().has_value());
    EXPECT_EQ(pane()->sort(), DeviceSort::name);
    // The group alone would leave one phone, so a count of 3 shows that it was dropped together
    // with the filters and the search.
    EXPECT_EQ(shownIds().size(), 3);
    EXPECT_NE(named(QStringLiteral("Add a new phone")), nullptr);
}

TEST_F(DevicesPane, CtrlNOpensTheStoreAndEscapeWithNothingChosenIsPassedOn) {
    signIn();
    open();
    pane()->marquee()->setFocus();
    // Nothing chosen: the grid leaves Escape to whoever else wants it.
    QKeyEvent escape(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(pane()->marquee(), &escape);
    // A widget claims a key ahead of the shortcuts by accepting this event. Left unaccepted,
    // Escape remains free for a shortcut elsewhere.
    EXPECT_FALSE(escape.isAccepted());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    press.ignore();
    QApplication::sendEvent(pane()->marquee(), &press);
    EXPECT_FALSE(pane()->choice().selectionMode());
    key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(shell->tab(), ShellTab::store);
}

TEST_F(DevicesPane, WithOnlyOffersWaitingTheBodyPointsAboveAndToTheStore) {
    // Both replies are scripted before the sign-in because the session's first load reads the
    // phones and the shares.
    standin().script(QStringLiteral("GET"), QStringLiteral("/v1/devices"), {QJsonObject{{"body", QJsonObject{{"devices", QJsonArray()}}}}});
    const QJsonObject share{{"id", "sh-1"}, {"device_id", "ph-2001"}, {"device_name", "Someone else's"},
                            {"owner_email", "other@orvane.example"}, {"status", "pending"}};
    standin().script(QStringLiteral("GET"), QStringLiteral("/v1/shares"), {QJsonObject{{"body", QJsonObject{{"shares", QJsonArray{share}}}}}});
    ASSERT_FALSE(run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
    ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded(); }));
    ASSERT_TRUE(state.phones().devices().isEmpty());
    // The session's first load reads the invitations.
    ASSERT_TRUE(waitUntil([&] { return state.sharing().pendingInvitations().size() == 1; }));
    open();
    EXPECT_NE(named(QStringLiteral("No phones of your own yet")), nullptr);
    EXPECT_NE(named(QStringLiteral("Answer what is waiting above, or set up one of your own.")), nullptr);
    // A banner for an invitation is keyed by the id of its share, here "sh-1".
    EXPECT_EQ(pane()->banners()->keys(), QStringList{QStringLiteral("invite-sh-1")});
    QWidget* body = pane()->scrollArea()->widget();
    QTest::mouseClick(findNamed(*body, QStringLiteral("New phone")), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(shell->tab(), ShellTab::store);
}

TEST_F(DevicesPane, AClickOnABannerEmptiesTheChoiceAndChoosingStays) {
    ASSERT_NO_FATAL_FAILURE(openFleet());
    ASSERT_NO_FATAL_FAILURE(waitForStorageBanner());
    // Choosing mode is on first, so the plain click on the tile chooses the phone instead of
    // opening it.
    QTest::mouseClick(named(QStringLiteral("Select")), Qt::LeftButton);
    drainEvents();
    click(QStringLiteral("ph-3001"));
    ASSERT_EQ(chosen(), QStringList{QStringLiteral("ph-3001")});
    AlertBanner* banner = pane()->banners()->storageBanner();
    QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(banner->width() / 2, banner->height() / 2));
    drainEvents();
    EXPECT_TRUE(chosen().isEmpty());
    // Like a click on free space, the click on the banner empties the choice but does not leave
    // choosing mode.
    EXPECT_TRUE(pane()->choice().choosing());
}

TEST_F(DevicesPane, TheBannerStripTakesNoRoomUntilItHoldsABanner) {
    signIn();
    open();
    EXPECT_TRUE(pane()->banners()->keys().isEmpty());
    // A hidden widget gets no space from a Qt layout, so hiding the strip also closes the gap it
    // would leave.
    EXPECT_FALSE(pane()->banners()->isVisible());
}

TEST_F(DevicesPane, APhoneThatLeavesTheAccountLeavesNoTileBehind) {
    signIn();
    open();
    ASSERT_NE(pane()->tileOf(QStringLiteral("ph-1002")), nullptr);
    // The QPointer separates a deleted tile, which makes it null, from one that was merely hidden.
    QPointer<QWidget> gone = pane()->tileOf(QStringLiteral("ph-1002"));
    // Filtered out only: the tile is kept for when it shows again.
    search(QStringLiteral("rig"));
    EXPECT_NE(pane()->tileOf(QStringLiteral("ph-1002")), nullptr);
    search(QString());
    // Unlike the search above, this takes the phone out of the account, so its tile has to be
    // deleted. Keeping it would leave one widget behind for every phone that goes.
    run(state.phones().deleteDevice(QStringLiteral("ph-1002")));
    ASSERT_TRUE(waitUntil([&] { return !state.phones().deviceOrNull(QStringLiteral("ph-1002")); }));
    drainEvents();
    EXPECT_EQ(pane()->tileOf(QStringLiteral("ph-1002")), nullptr);
    EXPECT_TRUE(gone.isNull());
    EXPECT_NE(pane()->tileOf(QStringLiteral("ph-1001")), nullptr);
}

namespace {

// The grid scrolled well down, with many phones.
class DevicesPlace : public DevicesPane {
protected:
    void SetUp() override {
        DevicesPane::SetUp();
        // An ASSERT in a helper leaves only that helper, so the wrapper is needed to stop the
        // set-up as well.
        ASSERT_NO_FATAL_FAILURE(signInWith(200));
        open(ShellTab::devices, QSize(1360, 700));
        // Half way down is neither end of the bar, so a jump in either direction can be noticed.
        scrollTo(bar()->maximum() / 2);
        ASSERT_GT(bar()->value(), 0);
    }
    QScrollBar* bar() const { return pane()->scrollArea()->verticalScrollBar(); }
    // The list starts at the top of the view, its first phone's tile wholly in it.
    void expectFromTheTop() {
        EXPECT_EQ(bar()->value(), 0);
        ASSERT_FALSE(shownIds().isEmpty());
        QWidget* first = tile(shownIds().first());
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(first->isVisible());
        QWidget* port = pane()->scrollArea()->viewport();
        // The whole tile has to lie inside the view; a value of 0 alone would not show that the
        // first phone is really visible there.
        EXPECT_TRUE(port->rect().contains(QRect(first->mapTo(port, QPoint(0, 0)), first->size())));
    }
};

}  // namespace

TEST_F(DevicesPlace, TypingASearchShowsTheFirstMatchAtTheTop) {
    auto* field = qobject_cast<QLineEdit*>(findNamed(*pane()->toolbar(), QStringLiteral("Search phones")));
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::MouseFocusReason);
    // The letters arrive one by one, so the list is filtered anew for every prefix of "Shop" and
    // has to end at the top after the last.
    QTest::keyClicks(field, QStringLiteral("Shop"));
    drainEvents();
    ASSERT_EQ(pane()->query(), QStringLiteral("Shop"));
    // Still more matches than fit: the old place would have been kept.
    EXPECT_GT(bar()->maximum(), 0);
    expectFromTheTop();
}

TEST_F(DevicesPlace, AFilterASortOrAGroupStartsTheListAtTheTop) {
    // The outer optional tells copyWith() that a status is given, and the inner one holds the
    // filter. This keeps "leave it as it is" apart from "set it to none".
    shell->setListView(shell->listView().copyWith({.status = std::optional<std::optional<DeviceFilter>>(DeviceFilter::running)}));
    drainEvents();
    EXPECT_GT(bar()->maximum(), 0);
    expectFromTheTop();

    // Each part scrolls down again first; otherwise the check would pass on the position left by
    // the part before.
    scrollTo(bar()->maximum() / 2);
    ASSERT_GT(bar()->value(), 0);
    pane()->setSort(DeviceSort::name);
    drainEvents();
    expectFromTheTop();

    scrollTo(bar()->maximum() / 2);
    ASSERT_GT(bar()->value(), 0);
    shell->openGroup(ungroupedGroupId);
    drainEvents();
    EXPECT_GT(bar()->maximum(), 0);
    expectFromTheTop();
    // A search made while a phone covers the pane shows from the top once the pane is back.
    scrollTo(bar()->maximum() / 2);
    ASSERT_GT(bar()->value(), 0);
    const QString first = shownIds().first();
    click(first);
    ASSERT_TRUE(waitUntil([&] { return shell->shownPhone() == first; }));
    // Changed while the phone is shown over the pane, so the new list can start at the top only
    // when the pane returns.
    shell->setListView(shell->listView().copyWith({.query = QStringLiteral("Shop")}));
    drainEvents();
    shell->select(ShellTab::devices);
    drainEvents();
    expectFromTheTop();
}

TEST_F(DevicesPlace, APhoneChangingAndAPhoneOpenedAndLeftKeepThePlace) {
    const int place = bar()->value();
    // A change of state redraws a tile but is no new list, so the scroll position has to stay.
    ASSERT_NO_FATAL_FAILURE(phoneState(QStringLiteral("ph-1002"), {{"state", "offline"}}));
    drainEvents();
    EXPECT_EQ(bar()->value(), place);

    // A phone in view opened over the pane, then the pane again.
    QString inView;
    QWidget* port = pane()->scrollArea()->viewport();
    for (const QString& id : shownIds()) {
        QWidget* t = tile(id);
        const RozorOdive* phone = state.phones().deviceOrNull(id);
        // The phone has to be online and its tile wholly inside the view. Rows in the margin are
        // built as well, so having a tile is not enough.
        if (phone && phone->status == DeviceStatus::online && t && t->isVisible() && port->rect().contains(QRect(t->mapTo(port, QPoint(0, 0)), t->size()))) {
            inView = id;
            break;
        }
    }
    ASSERT_FALSE(inView.isEmpty());
    click(inView);
    ASSERT_TRUE(waitUntil([&] { return shell->shownPhone() == inView; }));
    // A search typed and cleared meanwhile, out of the pane's sight, is no new list to the user.
    shell->setListView(shell->listView().copyWith({.query = QStringLiteral("Shop")}));
    drainEvents();
    shell->setListView(shell->listView().copyWith({.query = QString()}));
    drainEvents();
    shell->select(ShellTab::devices);
    drainEvents();
    // The query went to "Shop" and back while the pane was covered, so on its return the list is
    // the one it left. In the test before, the query was still different then, and the list
    // started at the top.
    EXPECT_EQ(bar()->value(), place);
}
