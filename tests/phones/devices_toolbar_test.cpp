// The phones toolbar as the pane shows it: the layout its width allows, measured with a
// stand-in measure so that "exactly as wide as the full layout" does not hang on fonts; the
// controls each layout shows; and what its dropdowns and buttons ask of the pane.

#include "phones/devices_toolbar.h"

#include "../widgets/modal_fixtures.h"

#include "models/rozor_odive.h"
#include "support/accessible.h"
#include "widgets/app_dropdown.h"
#include "widgets/app_menu.h"
#include "widgets/app_menu_card.h"
#include "widgets/focus_handle.h"
#include "widgets/shared_text.h"
#include "widgets/toolbar_button.h"

#include <gtest/gtest.h>

namespace {

// Ten units a character plus whatever the caller adds, so "Select" with an extra of 4 is 64 on
// every machine. The widths tested below depend on this rule: change the factor and they have to
// be worked out again.
qreal toolbarMeasure(const QString& label, qreal extra) { return 10.0 * label.size() + extra; }

// The width of the full layout without groups and selection (see devices_layout_test.cpp).
constexpr int plainFullWidth = 870;

// A real toolbar in a test window whose callbacks only write a word into `asked`, so a test reads
// what was asked for and in which order. The callbacks capture `this`, so an instance has to stay
// where it was built.
struct ToolbarWindow {
    explicit ToolbarWindow(int width) : w(width, 200) {
        DevicesToolbarActions actions;
        // The request is recorded before `answer` runs, so it counts even when the answer rebuilds
        // the toolbar. Most tests leave `answer` empty, and calling an empty std::function throws,
        // hence the check.
        actions.select = [this] {
            asked << QStringLiteral("select");
            if (answer) answer();
        };
        actions.selectAll = [this] { asked << QStringLiteral("selectAll"); };
        actions.stopChoosing = [this] { asked << QStringLiteral("stop"); };
        actions.refresh = [this] { asked << QStringLiteral("refresh"); };
        actions.newPhone = [this] { asked << QStringLiteral("new"); };
        actions.filterSort = [this] { asked << QStringLiteral("filterSort"); };
        actions.sort = [this](DeviceSort sort) { asked << QStringLiteral("sort:") + sort.valueName(); };
        // A status can be cleared, recorded as "status:none"; a sort cannot, since its callback
        // above takes a plain DeviceSort.
        actions.status = [this](std::optional<DeviceFilter> f) { asked << QStringLiteral("status:") + (f ? f->label() : QStringLiteral("none")); };
        // A missing anchor gets its own wording, so a test comparing with "more" fails when the
        // menu would have nothing to hang from.
        actions.more = [this](QWidget* anchor) { asked << QStringLiteral("more") + (anchor ? QString() : QStringLiteral(" without anchor")); };
        toolbar = new DevicesToolbar(actions, &search, &focus, toolbarMeasure, &w.window);
        // The width under test is set directly on the toolbar, with no layout in between that
        // could alter it by a pixel.
        toolbar->setGeometry(0, 0, width, toolbar->sizeHint().height());
        toolbar->show();
    }
    // Runs the posted events after the new state, so the caller looks at the settled widgets. A
    // test that needs the moment before that calls setState itself.
    void show(const DevicesToolbarState& state) {
        toolbar->setState(state);
        QCoreApplication::processEvents();
    }
    // Searches the whole window, not just the toolbar; a null result is how the tests tell that a
    // control is absent.
    QWidget* named(const QString& name) const { return test::findNamed(w.window, name); }

    ModalWindow w;
    SharedText search;
    FocusHandle focus{QStringLiteral("device search")};
    DevicesToolbar* toolbar = nullptr;
    QStringList asked;
    std::function<void()> answer;   // what the pane does when asked to select
};

// The baseline the tests vary: no groups, no selection and no filter, which is the case
// plainFullWidth holds for. Each call returns a fresh value, so a test may change its copy freely.
DevicesToolbarState plainState() {
    DevicesToolbarState state;
    state.groupLabel = QStringLiteral("All devices (5)");
    state.statusOptions = {DeviceFilter::running, DeviceFilter::stopped};
    return state;
}

}  // namespace

TEST(DevicesToolbar, ExactlyTheFullWidthShowsTheDropdownsAndOnePixelLessTheFilterButton) {
    struct Case { int width; ToolbarFit fit; bool dropdowns; bool filterButton; bool filterLabel; };
    const Case cases[] = {
        {plainFullWidth, ToolbarFit::full, true, false, false},
        {plainFullWidth - 1, ToolbarFit::folded, false, true, true},
        {699, ToolbarFit::narrow, false, true, true},
        {345, ToolbarFit::narrow, false, true, false},
    };
    // Each width gets its own window, so no case inherits a layout from the one before; switching
    // on a live toolbar is the next test's subject.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ToolbarWindow t(c.width);
        t.show(plainState());
        EXPECT_EQ(t.toolbar->fit(), c.fit);
        for (const QString& name : {QStringLiteral("Status"), QStringLiteral("Region"), QStringLiteral("Sort")})
            EXPECT_EQ(t.named(name) != nullptr, c.dropdowns) << name.toStdString();
        ToolbarButton* filter = t.toolbar->filterSortButton();
        // In the full layout the button may be missing or merely hidden; both count as not shown.
        EXPECT_EQ(filter && filter->isVisible(), c.filterButton);
        // At 345 the button is still there but has dropped its text, which is why the narrow
        // layout appears twice in the table.
        if (filter && c.filterButton) EXPECT_EQ(filter->showsLabel(), c.filterLabel);
        // The narrow layout has no search field and no group choice.
        EXPECT_EQ(t.toolbar->searchField() != nullptr, c.fit != ToolbarFit::narrow);
    }
}

TEST(DevicesToolbar, ChoosesAgainWhenItsWidthOrItsLabelsChange) {
    ToolbarWindow t(plainFullWidth);
    t.show(plainState());
    ASSERT_EQ(t.toolbar->fit(), ToolbarFit::full);
    // fit() is read with no event processing in between, so the toolbar has to choose within the
    // resize itself. Going back up by the same pixel restores the full layout: the limit is the
    // same in both directions.
    t.toolbar->resize(plainFullWidth - 1, t.toolbar->height());
    EXPECT_EQ(t.toolbar->fit(), ToolbarFit::folded);
    t.toolbar->resize(plainFullWidth, t.toolbar->height());
    EXPECT_EQ(t.toolbar->fit(), ToolbarFit::full);
    // A longer filter label needs more room than there is.
    DevicesToolbarState state = plainState();
    // The width is back at exactly 870, with nothing to spare, so any growth in the labels folds
    // the toolbar without a resize.
    state.status = DeviceFilter::maintenance;
    state.filtered = true;
    t.show(state);
    EXPECT_EQ(t.toolbar->fit(), ToolbarFit::folded);
    // With the dropdowns folded away, the button's selected look is what tells the user that a
    // filter is on.
    EXPECT_TRUE(t.toolbar->filterSortButton()->isSelected());
}

TEST(DevicesToolbar, TheGroupChoiceShowsOnlyWithGroupsOrAChosenGroup) {
    ToolbarWindow t(1400);
    t.show(plainState());
    EXPECT_EQ(t.toolbar->groupChoice(), nullptr);

    DevicesToolbarState groups = plainState();
    // No group is set here, so the choice falls back on groupLabel for its text.
    groups.groupChoice = true;
    groups.groupOptions = {QStringLiteral("g1"), QStringLiteral("_ungrouped")};
    groups.groupTexts = {{QStringLiteral("g1"), QStringLiteral("Work (2)")}, {QStringLiteral("_ungrouped"), QStringLiteral("Not in a group (3)")}};
    t.show(groups);
    ASSERT_NE(t.toolbar->groupChoice(), nullptr);
    EXPECT_EQ(t.toolbar->groupChoice()->shownText(), QStringLiteral("All devices (5)"));
    EXPECT_EQ(t.toolbar->button(QStringLiteral("Edit group")), nullptr);

    // A chosen group that has been deleted since: still a choice, reading "Group (0)", and no editing.
    DevicesToolbarState deleted = plainState();
    deleted.groupChoice = true;
    // The chosen id is missing from groupOptions but has an entry in groupTexts, and the shown
    // text is taken from there.
    deleted.group = QStringLiteral("g-gone");
    deleted.groupOptions = {QStringLiteral("_ungrouped")};
    deleted.groupTexts = {{QStringLiteral("g-gone"), QStringLiteral("Group (0)")}, {QStringLiteral("_ungrouped"), QStringLiteral("Not in a group (5)")}};
    t.show(deleted);
    ASSERT_NE(t.toolbar->groupChoice(), nullptr);
    EXPECT_EQ(t.toolbar->groupChoice()->shownText(), QStringLiteral("Group (0)"));
    EXPECT_EQ(t.toolbar->button(QStringLiteral("Edit group")), nullptr);
    // Same deleted group, only the flag differs: the toolbar obeys editGroup and does not work out
    // for itself whether the group exists.
    deleted.editGroup = true;
    t.show(deleted);
    EXPECT_NE(t.toolbar->button(QStringLiteral("Edit group")), nullptr);
}

TEST(DevicesToolbar, TheButtonsFollowSelectionModeInEachLayout) {
    // `shown` and `absent` are accessible names. Once a phone is chosen, "Actions" and the count
    // take the place of "Cancel"; what the narrow layout leaves out is reached through "More",
    // whose entries the last test checks.
    struct Case { const char* name; int width; bool selecting; int chosen; QStringList shown; QStringList absent; };
    const Case cases[] = {
        {"wide, off", 1400, false, 0, {"Select", "Refresh", "New phone"}, {"Actions", "Select all", "Cancel", "More"}},
        {"wide, choosing", 1400, true, 0, {"Select all", "Cancel", "Refresh", "New phone"}, {"Select", "Actions"}},
        {"wide, two chosen", 1400, true, 2, {"Actions", "Select all", "2 chosen", "Refresh", "New phone"}, {"Cancel"}},
        {"narrow, off", 400, false, 0, {"More", "New phone"}, {"Select", "Refresh"}},
        {"narrow, choosing: no Filter & sort", 400, true, 0, {"Cancel", "More"}, {"Filter & sort", "New phone", "Select all"}},
        {"narrow, one chosen", 400, true, 1, {"Actions", "1 chosen", "More"}, {"Filter & sort"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolbarWindow t(c.width);
        DevicesToolbarState state = plainState();
        state.selectionMode = c.selecting;
        state.chosen = c.chosen;
        t.show(state);
        for (const QString& name : c.shown) EXPECT_NE(t.named(name), nullptr) << name.toStdString();
        for (const QString& name : c.absent) EXPECT_EQ(t.named(name), nullptr) << name.toStdString();
    }
}

TEST(DevicesToolbar, AButtonThatLeavesWithItsOwnPressIsRemovedAfterward) {
    ToolbarWindow t(1400);
    t.show(plainState());
    // A QPointer turns null when its object is destroyed, which lets the test see when the button
    // goes.
    QPointer<ToolbarButton> select = t.toolbar->button(QStringLiteral("Select"));
    ASSERT_NE(select, nullptr);
    // The pane answers "Select" with choosing mode while the press is still running.
    DevicesToolbarState choosing = plainState();
    choosing.selectionMode = true;
    // Calls setState and not t.show, which would process events inside the press and blur the
    // moment of removal checked below.
    t.answer = [&] { t.toolbar->setState(choosing); };
    QTest::mouseClick(select, Qt::LeftButton);
    EXPECT_EQ(t.asked, QStringList{"select"});
    // Still alive once the click has returned: a button deleted inside its own handler would leave
    // the press returning into a destroyed object. The next round of events removes it.
    EXPECT_FALSE(select.isNull());
    QCoreApplication::processEvents();
    EXPECT_TRUE(select.isNull());
    EXPECT_NE(t.named(QStringLiteral("Cancel")), nullptr);
    QTest::mouseClick(t.toolbar->button(QStringLiteral("Refresh")), Qt::LeftButton);
    QTest::mouseClick(t.toolbar->button(QStringLiteral("New phone")), Qt::LeftButton);
    EXPECT_EQ(t.asked, (QStringList{"select", "refresh", "new"}));
}

TEST(DevicesToolbar, SortsNoneAndFirstEntriesBothReadRecentlyUsedAndChooseIt) {
    ReducedMotionGuard still(true);
    // Rows 1 and 2 carry the same label, so only choosing each in turn shows that both ask for the
    // same sort.
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        ToolbarWindow t(1400);
        DevicesToolbarState state = plainState();
        // Starting from Name makes either choice a real change and puts the selected mark on row
        // 3, away from the two rows under test.
        state.sort = DeviceSort::name;
        t.show(state);
        auto* sort = qobject_cast<AppDropdown*>(t.named(QStringLiteral("Sort")));
        ASSERT_NE(sort, nullptr);
        EXPECT_EQ(sort->shownText(), QStringLiteral("Name"));
        sort->activate();
        auto* menu = qobject_cast<AppMenuRoute*>(ModalRoute::topOf(&t.w.window));
        ASSERT_NE(menu, nullptr);
        const QList<AppMenuEntry> entries = sort->menuEntries();
        EXPECT_EQ(entries[1].label, QStringLiteral("Recently used"));
        EXPECT_EQ(entries[2].label, QStringLiteral("Recently used"));
        EXPECT_TRUE(menu->list()->row(3)->isSelected());
        menu->list()->row(row)->activate();
        // The menu has to be gone before `asked` is read; the events run after it deliver anything
        // still posted.
        ASSERT_TRUE(test::waitUntil([&] { return ModalRoute::topOf(&t.w.window) == nullptr; }, std::chrono::seconds(5)));
        QCoreApplication::processEvents();
        // One request, whichever row was taken: the entry for no sort also arrives as "recent".
        EXPECT_EQ(t.asked, QStringList{"sort:recent"});
    }
}

TEST(DevicesToolbar, TheStatusChoiceOffersTheFiltersItsPhonesMatch) {
    // Only the status is set, so the filters found can come from nothing else.
    auto phone = [](DeviceStatus status) {
        RozorOdive p;
        p.status = status;
        return p;
    };
    const QList<RozorOdive> online{phone(DeviceStatus::online), phone(DeviceStatus::online)};
    EXPECT_EQ(DevicesToolbar::availableFilters(online, std::nullopt), QList<DeviceFilter>{DeviceFilter::running});
    // A filter in use stays on offer although no phone matches it; otherwise the dropdown could
    // not show its own choice.
    EXPECT_EQ(DevicesToolbar::availableFilters(online, DeviceFilter::expired),
              (QList<DeviceFilter>{DeviceFilter::running, DeviceFilter::expired}));
    // Upgrading counts as maintenance and suspended as stopped. The result comes in the filters'
    // own order, not the phones': starting is last here and first in the list.
    const QList<RozorOdive> mixed{phone(DeviceStatus::upgrading), phone(DeviceStatus::suspended), phone(DeviceStatus::starting)};
    EXPECT_EQ(DevicesToolbar::availableFilters(mixed, std::nullopt),
              (QList<DeviceFilter>{DeviceFilter::starting, DeviceFilter::stopped, DeviceFilter::maintenance}));
    EXPECT_TRUE(DevicesToolbar::availableFilters({}, std::nullopt).isEmpty());
}

TEST(DevicesToolbar, TheMoreMenuFollowsSelectionAndTheGroup) {
    auto labels = [](const QList<AppMenuEntry>& entries) {
        QStringList out;
        // Label and value are joined, so an entry with the right text but the wrong action fails
        // too.
        for (const AppMenuEntry& e : entries) out << e.label + u'=' + e.value.toString();
        return out;
    };
    EXPECT_EQ(labels(DevicesToolbar::moreEntries(false, false)), (QStringList{"Select=select", "Refresh=refresh"}));
    // "New phone" is listed here because the narrow toolbar drops that button while choosing; with
    // selection off the button is there and the menu leaves it out.
    EXPECT_EQ(labels(DevicesToolbar::moreEntries(true, true)),
              (QStringList{"Select all=all", "Edit group=group", "Refresh=refresh", "New phone=new"}));
}
