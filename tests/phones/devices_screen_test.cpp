// The phones pane as the shell shows it: which phones it lists and in which order, its poll
// while the application is in front, its remembered sort and the view it shares with the shell.

#include "phones_fixture.h"

#include "models/device_group.h"
#include "models/preferences.h"
#include "phones/device_groups.h"
#include "phones/devices_grid.h"
#include "phones/devices_grid_metrics.h"
#include "phones/devices_toolbar.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "state/wallet_area.h"
#include "stream/realtime_event.h"
#include "widgets/announce.h"
#include "widgets/navigator.h"
#include "widgets/setting_up_line.h"
#include "util/clock.h"
#include "widgets/shared_text.h"

#include "support/test_clock.h"

#include <QRegularExpression>
#include <QScrollArea>

using namespace test;

namespace {

class DevicesList : public PhonesTest {
protected:
    void SetUp() override {
        PhonesTest::SetUp();
        signIn();
        open();
    }
    void search(const QString& text) {
        shell->search().setText(text);
        drainEvents();
    }
    void storeGroups(const QList<DeviceGroup>& groups) {
        auto change = [groups](Preferences& preferences) { preferences.setDeviceGroups(groups); };
        run(state.preferences().updatePreferences(change));
    }
};

}  // namespace

TEST_F(DevicesList, WithoutAViewEveryPhoneShowsMostRecentlyUsedFirst) {
    const auto recent = [&] {
        QStringList ids;
        for (const RozorOdive& phone : state.phones().byRecentlyUsed()) ids << phone.id;
        return ids;
    };
    EXPECT_EQ(visibleIds(), recent());
    EXPECT_EQ(visibleIds().size(), 3);
    state.phones().markUsed(QStringLiteral("ph-1003"));
    EXPECT_EQ(visibleIds().first(), QStringLiteral("ph-1003"));
    EXPECT_EQ(visibleIds(), recent());
    // The tiles follow: one per phone, the add tile first.
    for (const QString& id : {"ph-1001", "ph-1002", "ph-1003"}) EXPECT_TRUE(pane()->tileOf(id) && pane()->tileOf(id)->isVisible()) << id.toStdString();
    EXPECT_NE(named(QStringLiteral("Add a new phone")), nullptr);
}

TEST_F(DevicesList, TheSearchLooksInNameCodeModelAndPlanAsTyped) {
    struct Case { const char* text; QStringList ids; };
    const Case cases[] = {
        {"PRO", {"ph-1003"}},                        // model "Pixel 8 Pro"
        {"us-1002", {"ph-1002"}},                    // device code
        {"LITE", {"ph-1002"}},                       // plan name
        {"rig", {"ph-1003"}},                        // name
        {"1", {"ph-1001", "ph-1002", "ph-1003"}},
        {" 1", {}},                                  // not trimmed: the blank must be there
        {"pixel 8", {"ph-1001", "ph-1003"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        search(QString::fromUtf8(c.text));
        EXPECT_EQ(pane()->query(), QString::fromUtf8(c.text));
        EXPECT_EQ(sortedVisibleIds(), c.ids);
    }
    // Any search hides the add tile; a search without hits shows the no-match form.
    search(QStringLiteral(" 1"));
    EXPECT_EQ(named(QStringLiteral("Add a new phone")), nullptr);
    EXPECT_NE(named(QStringLiteral("No devices match")), nullptr);
    // The body offers no "New phone" of its own (the toolbar's stays).
    EXPECT_EQ(findNamed(*pane()->scrollArea()->widget(), QStringLiteral("New phone")), nullptr);
    QTest::mouseClick(named(QStringLiteral("Clear filters")), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(shell->search().text(), QString());
    EXPECT_EQ(visibleIds().size(), 3);
    EXPECT_NE(named(QStringLiteral("Add a new phone")), nullptr);
}

TEST_F(DevicesList, StatusFiltersGroupStatesAndRegionsMatchExactly) {
    phoneState(QStringLiteral("ph-1001"), {{"state", "offline"}});
    phoneState(QStringLiteral("ph-1002"), {{"state", "suspended"}});
    phoneState(QStringLiteral("ph-1003"), {{"state", "maintenance"}, {"upgrading", true}});
    ASSERT_EQ(state.phones().device(QStringLiteral("ph-1001")).status, DeviceStatus::offline);
    ASSERT_EQ(state.phones().device(QStringLiteral("ph-1003")).status, DeviceStatus::upgrading);
    struct Case { DeviceFilter filter; QStringList ids; };
    const auto check = [&](const QList<Case>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.filter.label().toStdString());
            pane()->setStatusFilter(c.filter);
            EXPECT_EQ(sortedVisibleIds(), c.ids);
        }
    };
    // Upgrading is on its way somewhere, yet it is maintenance, never starting.
    check({{DeviceFilter::stopped, {"ph-1001", "ph-1002"}},
           {DeviceFilter::maintenance, {"ph-1003"}},
           {DeviceFilter::starting, {}},
           {DeviceFilter::running, {}}});
    phoneState(QStringLiteral("ph-1001"), {{"state", "stopping"}});
    ASSERT_EQ(state.phones().device(QStringLiteral("ph-1001")).status, DeviceStatus::stopping);
    check({{DeviceFilter::stopped, {"ph-1001", "ph-1002"}}, {DeviceFilter::starting, {}}});
    pane()->setStatusFilter(std::nullopt);
    pane()->setRegionFilter(QStringLiteral("us"));
    EXPECT_EQ(visibleIds(), QStringList());
    pane()->setRegionFilter(QStringLiteral("US"));
    EXPECT_EQ(visibleIds().size(), 3);
    EXPECT_TRUE(pane()->filtered());
}

TEST_F(DevicesList, GroupsComeFromTheShellAndAGoneGroupShowsNothing) {
    storeGroups({DeviceGroup{QStringLiteral("g1"), QStringLiteral("Work"), {"ph-1003", "ph-1001", "ph-gone"}, {}}});
    EXPECT_EQ(groupName(state, QStringLiteral("g1")), QStringLiteral("Work"));
    EXPECT_EQ(groupName(state, ungroupedGroupId), QStringLiteral("Not in a group"));
    EXPECT_EQ(groupName(state, QStringLiteral("g9")), QStringLiteral("Group"));
    // In the list's order, not the group's, and without phones the account no longer has.
    EXPECT_EQ(state.preferences().deviceGroup(QStringLiteral("g1"))->devices, (QStringList{"ph-1003", "ph-1001"}));

    shell->openGroup(QStringLiteral("g1"));
    drainEvents();
    EXPECT_EQ(pane()->groupId(), QStringLiteral("g1"));
    EXPECT_EQ(sortedVisibleIds(), (QStringList{"ph-1001", "ph-1003"}));
    EXPECT_EQ(named(QStringLiteral("Add a new phone")), nullptr);
    EXPECT_FALSE(pane()->filtered());

    pane()->setGroup(ungroupedGroupId);
    EXPECT_EQ(shell->openGroupId(), ungroupedGroupId);
    EXPECT_EQ(visibleIds(), (QStringList{"ph-1002"}));

    // The view's own group is never what the pane shows.
    shell->setListView(shell->listView().copyWith({.group = std::optional<std::optional<QString>>(QStringLiteral("g1"))}));
    EXPECT_EQ(visibleIds(), (QStringList{"ph-1002"}));

    shell->openGroup(QStringLiteral("g1"));
    storeGroups({});
    EXPECT_EQ(visibleIds(), QStringList());
    drainEvents();
    EXPECT_NE(named(QStringLiteral("No devices match")), nullptr);
}

TEST_F(DevicesList, NameSortIgnoresCaseAndExpiringPutsZeroDaysFirst) {
    run(state.phones().rename(QStringLiteral("ph-1001"), QStringLiteral("Beta")));
    run(state.phones().rename(QStringLiteral("ph-1002"), QStringLiteral("alpha")));
    run(state.phones().rename(QStringLiteral("ph-1003"), QStringLiteral("Zed")));
    pane()->setSort(DeviceSort::name);
    EXPECT_EQ(visibleIds(), (QStringList{"ph-1002", "ph-1001", "ph-1003"}));

    // Zero days whether expired or not, both before three days.
    phoneState(QStringLiteral("ph-1001"), {{"renews_in_days", 4}});
    phoneState(QStringLiteral("ph-1002"), {{"state", "expired"}, {"renews_in_days", -2}});
    phoneState(QStringLiteral("ph-1003"), {{"renews_in_days", 1}});
    const RozorOdive unexpired = state.phones().device(QStringLiteral("ph-1003"));
    ASSERT_EQ(state.phones().device(QStringLiteral("ph-1001")).daysLeft, 3);
    ASSERT_EQ(state.phones().device(QStringLiteral("ph-1002")).daysLeft, 0);
    ASSERT_EQ(unexpired.daysLeft, 0);
    ASSERT_NE(unexpired.status, DeviceStatus::expired);
    ASSERT_GT(unexpired.paidUntil, Clock::current().now());
    pane()->setSort(DeviceSort::recent);
    QStringList zeroDays = visibleIds();   // equal keys keep the recently used order
    zeroDays.removeAll(QStringLiteral("ph-1001"));
    pane()->setSort(DeviceSort::expiring);
    EXPECT_EQ(visibleIds(), zeroDays + QStringList{"ph-1001"});
}

TEST_F(DevicesList, TilesAreUpdatedInPlaceByPhoneId) {
    GridDeviceTile* tile = pane()->tileOf(QStringLiteral("ph-1002"));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->indicator()->accessibleName(), QStringLiteral("Offline"));
    phoneState(QStringLiteral("ph-1002"), {{"state", "online"}});
    drainEvents();
    EXPECT_EQ(pane()->tileOf(QStringLiteral("ph-1002")), tile);
    EXPECT_EQ(tile->indicator()->accessibleName(), QStringLiteral("Online"));
    // Filtered out and back: still the same tile.
    search(QStringLiteral("Work"));
    EXPECT_FALSE(tile->isVisible());
    search(QString());
    EXPECT_EQ(pane()->tileOf(QStringLiteral("ph-1002")), tile);
    EXPECT_TRUE(tile->isVisible());
}

// A phone record changed in place reaches only its tile while its place in the list holds; a
// change that may move it builds the list again; another area's change builds nothing of it.
TEST_F(DevicesList, ChangesBuildTheListOnlyWhenAPhoneMayMove) {
    struct Case {
        const char* what;
        std::optional<DeviceFilter> filter;
        std::function<void()> change;
        bool listBuilt;
    };
    const auto status = [&](const char* id, const char* wire) {
        state.phones().applyState(DeviceStateEvent{.deviceId = QString::fromLatin1(id), .state = QString::fromLatin1(wire)});
    };
    const Case cases[] = {
        {"a phone's status, as the realtime channel reports it", std::nullopt, [&] { status("ph-1002", "online"); }, false},
        {"the wallet", std::nullopt, [&] { run(state.wallet().loadWallet()); }, false},
        {"a phone used, which puts it first", std::nullopt, [&] { state.phones().markUsed(QStringLiteral("ph-1001")); }, true},
        {"a phone's status under a status filter", DeviceFilter::running, [&] { status("ph-1002", "offline"); }, true},
    };
    // The window's first layout may still resize the grid, which lays the list out again: on a
    // loaded machine its last resize can come a frame or more later, so the list must stay
    // unbuilt over a few turns of the event loop, not one.
    int quietTurns = 0;
    ASSERT_TRUE(waitUntil([&] {
        const int builds = pane()->listBuilds();
        QTest::qWait(20);
        drainEvents();
        quietTurns = pane()->listBuilds() == builds ? quietTurns + 1 : 0;
        return quietTurns >= 3;
    }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pane()->setStatusFilter(c.filter);
        drainEvents();
        const int builds = pane()->listBuilds();
        const int asked = pane()->grid()->tilesAsked();
        c.change();
        drainEvents();
        EXPECT_EQ(pane()->listBuilds() - builds, c.listBuilt ? 1 : 0);
        if (!c.listBuilt) EXPECT_EQ(pane()->grid()->tilesAsked(), asked);
        // Either way the grid shows what the list rules give now, and each tile its phone's record.
        QStringList cells = pane()->grid()->cells();
        cells.removeAll(QString());   // the add tile
        EXPECT_EQ(cells, visibleIds());
        for (const QString& id : cells)
            EXPECT_EQ(pane()->tileOf(id)->indicator()->accessibleName(), TileStatusIndicator::spoken(state.phones().device(id))) << id.toStdString();
    }
    pane()->setStatusFilter(std::nullopt);
}

TEST_F(DevicesList, AClickOnATileOpensThePhoneInThePaneAndAPhoneBeingSetUpIsHeld) {
    GridDeviceTile* tile = pane()->tileOf(QStringLiteral("ph-1002"));
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile->pressable(), Qt::LeftButton, {}, tile->pressable()->rect().center());
    ASSERT_TRUE(waitUntil([&] { return shell->shownPhone() == QStringLiteral("ph-1002"); }));
    EXPECT_EQ(state.phones().byRecentlyUsed().first().id, QStringLiteral("ph-1002"));
    shell->select(ShellTab::devices);
    drainEvents();

    phoneState(QStringLiteral("ph-1003"), {{"state", "provisioning"}, {"progress", 30}});
    drainEvents();
    tile = pane()->tileOf(QStringLiteral("ph-1003"));
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->setUpLine()->isVisible());
    QTest::mouseClick(tile->pressable(), Qt::LeftButton, {}, tile->pressable()->rect().center());
    drainEvents();
    EXPECT_EQ(shell->shownPhone(), std::nullopt);
    EXPECT_FALSE(toastText().isEmpty());
}

// A resize that lays the grid out anew reads the records before the notice of their change
// arrives at the turn's end: the status choices follow them all the same.
TEST_F(DevicesList, ANoticeAfterAResizeTookItsRecordsStillUpdatesTheStatusChoices) {
    const QString id = QStringLiteral("ph-1001");
    const QList<DeviceFilter> before = pane()->toolbar()->state().statusOptions;
    state.phones().findDevice(id)->status = DeviceStatus::expired;
    const QList<DeviceFilter> now = DevicesToolbar::availableFilters(state.phones().devices(), std::nullopt);
    ASSERT_NE(now, before);
    state.notifyListeners(StateChange::phones({id}));
    const int width = pane()->width();
    const int other = DevicesGridMetrics::columnsFor(width) > 1 ? width / 2 : width * 2;
    ASSERT_NE(DevicesGridMetrics::columnsFor(other), DevicesGridMetrics::columnsFor(width));
    pane()->resize(other, pane()->height());
    endTurn(state);
    drainEvents();
    EXPECT_EQ(pane()->toolbar()->state().statusOptions, now);
}

// ---- The poll

namespace {

class DevicesPoll : public PhonesTest {
protected:
    void SetUp() override {
        PhonesTest::SetUp();
        signIn();
        clock = std::make_unique<TestClock>();
        open();
        settle();
    }
    void TearDown() override {
        window.reset();
        clock.reset();
        PhonesTest::TearDown();
    }
    // Lets every read in flight reach the stand-in and finish: a read of the catalogue sent
    // after them is answered after them.
    void settle() {
        ASSERT_TRUE(waitUntil([&] { return !state.phones().refreshingDevices(); }));
        drainEvents();
    }
    void advance(std::chrono::milliseconds by) {
        clock->advance(by);
        settle();
    }

    std::unique_ptr<TestClock> clock;
};

}  // namespace

TEST_F(DevicesPoll, EveryFifteenSecondsWhileNothingChanges) {
    const int before = listReads();
    advance(DevicesScreen::idlePoll - std::chrono::milliseconds(1));
    EXPECT_EQ(listReads(), before);
    advance(std::chrono::milliseconds(1));
    EXPECT_EQ(listReads(), before + 1);
    EXPECT_TRUE(pane()->pollPending());
}

TEST_F(DevicesPoll, EveryFourSecondsWhileAnyPhoneIsChangingEvenFilteredOut) {
    phoneState(QStringLiteral("ph-1002"), {{"state", "starting"}});
    shell->search().setText(QStringLiteral("Work"));
    drainEvents();
    ASSERT_EQ(visibleIds(), QStringList{"ph-1001"});
    advance(DevicesScreen::idlePoll);   // the poll armed before the phone changed
    const int before = listReads();
    advance(DevicesScreen::busyPoll);
    EXPECT_EQ(listReads(), before + 1);
}

TEST_F(DevicesPoll, APageOverThePaneKeepsTheTimerButReadsNothing) {
    shell->pane()->push(new QWidget);
    drainEvents();
    const int before = listReads();
    advance(DevicesScreen::idlePoll);
    EXPECT_FALSE(state.phones().refreshingDevices());
    EXPECT_EQ(listReads(), before);
    EXPECT_TRUE(pane()->pollPending());
    shell->pane()->pop();
    drainEvents();
    advance(DevicesScreen::idlePoll);
    EXPECT_EQ(listReads(), before + 1);
}

TEST_F(DevicesPoll, InTheBackgroundNoTimerRunsAndBackInFrontItReadsAtOnce) {
    life.set(LifeCycle::State::inactive);   // still in front
    EXPECT_TRUE(pane()->pollPending());
    life.set(LifeCycle::State::hidden);
    EXPECT_FALSE(pane()->foreground());
    EXPECT_FALSE(pane()->pollPending());
    const int before = listReads();
    advance(std::chrono::minutes(1));
    EXPECT_EQ(listReads(), before);
    life.set(LifeCycle::State::resumed);
    settle();
    EXPECT_EQ(listReads(), before + 1);
    EXPECT_TRUE(pane()->pollPending());
}

// A reload that finds nothing new still moves the tiles' time left on: it counts down with
// the clock while the record stays the same.
TEST_F(DevicesPoll, TheTimeLeftMovesOnWithEachReloadThatFindsNothingNew) {
    const QString id = QStringLiteral("ph-1001");
    phoneState(id, {{"renews_in_days", 2}});
    const QDateTime paidUntil = state.phones().device(id).paidUntil;
    clock->setNow(paidUntil.addSecs(-(60 * 60 + 5)));
    phoneState(id, {});
    endTurn(state);
    drainEvents();
    GridDeviceTile* tile = pane()->tileOf(id);
    ASSERT_NE(tile, nullptr);
    ASSERT_EQ(state.phones().device(id).daysLeft, 0);
    ASSERT_TRUE(tile->pill()->isVisible());
    ASSERT_EQ(tile->pill()->text(), QStringLiteral("1h"));
    struct Case { int seconds; bool shown; QString text; };
    const Case cases[] = {{10, true, QStringLiteral("59m")}, {60 * 60, false, QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        clock->setNow(clock->now().addSecs(c.seconds));
        // What a poll's reload says when it finds every record as it was.
        state.notifyListeners(StateChange::phones(QSet<QString>()));
        endTurn(state);
        drainEvents();
        EXPECT_EQ(tile->pill()->isVisible(), c.shown);
        if (c.shown) EXPECT_EQ(tile->pill()->text(), c.text);
    }
}

// ---- The sort, the shared view and the announcement

namespace {

class DevicesView : public PhonesTest {};

}  // namespace

TEST_F(DevicesView, AChosenSortIsTheDefaultOfLaterPanesAndOfTheNextRun) {
    signIn();
    open();
    EXPECT_EQ(pane()->sort(), DeviceSort::recent);
    pane()->setSort(DeviceSort::name);
    EXPECT_TRUE(waitUntil([] { return run(LocalStore::read(LocalStore::devicesSort)) == QStringLiteral("name"); }));

    // A later pane of this process.
    open();
    shell->setListView(DeviceListView());
    EXPECT_EQ(pane()->sort(), DeviceSort::name);

    // The next run reads it back; a view naming its own sort keeps that.
    DevicesScreen::resetStoredSortForTests();
    open();
    EXPECT_TRUE(waitUntil([&] { return pane()->sort() == DeviceSort::name; }));
    shell->setListView(DeviceListView().copyWith({.sort = std::optional<std::optional<DeviceSort>>(DeviceSort::expiring)}));
    EXPECT_EQ(pane()->sort(), DeviceSort::expiring);
}

TEST_F(DevicesView, AnUnknownStoredSortLeavesRecentlyUsed) {
    run(LocalStore::write(LocalStore::devicesSort, QStringLiteral("sideways")));
    signIn();
    open();
    // A read of the key issued after the pane's ends after it: by then the pane has seen its text.
    ASSERT_EQ(run(LocalStore::read(LocalStore::devicesSort)), QStringLiteral("sideways"));
    drainEvents();
    EXPECT_FALSE(DevicesScreen::storedSort().has_value());
    EXPECT_EQ(pane()->sort(), DeviceSort::recent);

    // The same wait is long enough for a name the pane knows: the check above was not early.
    run(LocalStore::write(LocalStore::devicesSort, QStringLiteral("expiring")));
    open();
    ASSERT_EQ(run(LocalStore::read(LocalStore::devicesSort)), QStringLiteral("expiring"));
    drainEvents();
    EXPECT_EQ(DevicesScreen::storedSort(), DeviceSort::expiring);
    EXPECT_EQ(pane()->sort(), DeviceSort::expiring);
}

TEST_F(DevicesView, AStatusSetThroughTheShellKeepsTheSearchText) {
    signIn();
    open();
    shell->search().setText(QStringLiteral("o"));
    drainEvents();
    EXPECT_EQ(pane()->query(), QStringLiteral("o"));
    shell->setListView(shell->listView().copyWith({.status = std::optional<std::optional<DeviceFilter>>(DeviceFilter::stopped)}));
    drainEvents();
    EXPECT_EQ(pane()->statusFilter(), DeviceFilter::stopped);
    EXPECT_EQ(pane()->query(), QStringLiteral("o"));
    EXPECT_EQ(shell->search().text(), QStringLiteral("o"));
    // Offline and holding an "o": "Shop" and "Gaming rig" (a "Pixel 8 Pro"); "Work phone" is online.
    EXPECT_EQ(sortedVisibleIds(), (QStringList{"ph-1002", "ph-1003"}));
}

TEST_F(DevicesView, TheEndOfTheFirstLoadIsAnnouncedWithTheCount) {
    QStringList heard;
    Announcements::setSink([&heard](QWidget*, const QString& message) { heard << message; });
    open();
    signIn();
    drainEvents();
    Announcements::setSink({});
    // Once, and no other count (the sidebar speaks of its own loading).
    EXPECT_EQ(heard.count(QStringLiteral("3 phones")), 1);
    EXPECT_EQ(heard.filter(QRegularExpression(QStringLiteral("^(\\d+ phones?|No phones yet)$"))), QStringList{"3 phones"});
}

TEST_F(DevicesView, TheCountIsWordedForOneAndForNone) {
    struct Case { const char* account; const char* heard; };
    const Case cases[] = {{"other@orvane.example", "1 phone"}, {"unverified@orvane.example", "No phones yet"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        QStringList heard;
        Announcements::setSink([&heard](QWidget*, const QString& message) { heard << message; });
        open();
        ASSERT_FALSE(run(state.signInArea().signIn(QString::fromUtf8(c.account), QStringLiteral("demo-password"))));
        ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded(); }));
        drainEvents();
        Announcements::setSink({});
        EXPECT_EQ(heard.filter(QRegularExpression(QStringLiteral("^(\\d+ phones?|No phones yet)$"))),
                  QStringList{QString::fromUtf8(c.heard)});
        window.reset();
        run(state.signOutApp());
    }
    // No phones at all: the empty state with its way to the store, not the no-match form.
    open();
    ASSERT_FALSE(run(state.signInArea().signIn(QStringLiteral("unverified@orvane.example"), QStringLiteral("demo-password"))));
    ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded(); }));
    drainEvents();
    EXPECT_EQ(named(QStringLiteral("No devices match")), nullptr);
    ASSERT_NE(named(QStringLiteral("New phone")), nullptr);
    QTest::mouseClick(named(QStringLiteral("New phone")), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(shell->tab(), ShellTab::store);
}
