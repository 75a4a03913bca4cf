// Group operations, the group menu and its submenus, and the phone menus' groups submenu, as
// the shell shows them against the stand-in.

#include "groups_fixture.h"

#include "phones/device_groups.h"
#include "phones/groups_submenus.h"
#include "util/detach.h"
#include "widgets/app_menu.h"
#include "widgets/app_menu_card.h"
#include "widgets/modal_route.h"
#include "widgets/styled_text.h"
#include "widgets/toolbar_search.h"

#include <QLineEdit>

using namespace test;

namespace {


class GroupMenus : public GroupsTest {
protected:
    void SetUp() override {
        GroupsTest::SetUp();
        signIn();
        open();
    }
    // Null when no route is open or when the top one is not a menu.
    AppMenuRoute* menu() const { return qobject_cast<AppMenuRoute*>(ModalRoute::topOf(shell)); }
    // The labels of the open menu's rows, headers included.
    QStringList menuLabels() const {
        QStringList out;
        // Call only while a menu is open, as menu() is used here without a null check.
        for (AppMenuRow* row : menu()->findChildren<AppMenuRow*>()) out << row->entry().label;
        return out;
    }
    // Opens a menu holding only a submenu entry built by `build`, and the submenu.
    template <typename Submenu>
    Submenu* openSubmenu(AppMenuEntry::SubmenuBuilder build) {
        // Detached, since the menu's task lasts as long as the menu and the test has to act on it
        // meanwhile.
        detach(showAppMenu(shell, QPointF(300, 200), {AppMenuEntry::withSubmenu(QStringLiteral("Groups"), std::move(build))}),
               QStringLiteral("test"));
        drainEvents();
        if (!menu()) return nullptr;
        // The submenu entry is the only one, so it is row 0, and hovering it is enough to open the
        // submenu.
        menu()->hoverRow(0);
        drainEvents();
        // Looked up by type in the whole window; null if the hover opened nothing.
        return window->findChild<Submenu*>();
    }
    void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        drainEvents();
    }
    void closeMenus() {
        while (ModalRoute* route = ModalRoute::topOf(shell)) {
            route->close();
            // Waits for the closed route to leave before the loop looks at the top again, so
            // close() is not called twice on one route.
            ASSERT_TRUE(waitUntil([&] { return ModalRoute::topOf(shell) != route; }));
        }
    }
};

}  // namespace

TEST_F(GroupMenus, InlineCreationTakesTheFirstFreeNameStoresFirstAndStartsNaming) {
    // "New group" is taken, and "new GROUP 2" takes "New group 2" despite its different case, so
    // the first free name is "New group 3".
    storeGroups({{"g1", "New group", {}, std::nullopt}, {"g2", "new GROUP 2", {}, std::nullopt}});
    const auto made = run(createGroupInline(shell, {shop}));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, "New group 3");
    EXPECT_EQ(storedGroups()[0].toObject()["name"].toString(), "New group 3");
    EXPECT_EQ(membersOf(storedGroups()[0].toObject()), QStringList{shop});
    EXPECT_EQ(GroupNaming::instance().id(), made->id);

    // Ends the first naming, so that an id found after the second call could only have come from
    // that call.
    GroupNaming::instance().set(std::nullopt);
    // A name that is passed in is used as it stands, even though "New group" is already stored,
    // and it starts no naming because the user has chosen it.
    const auto again = run(createGroupInline(shell, {}, QStringLiteral("New group")));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->name, "New group");
    EXPECT_FALSE(GroupNaming::instance().id());
}

TEST_F(GroupMenus, AGroupMadeForAViewThatWentMeanwhileStartsNoNaming) {
    auto* view = new QWidget(shell);
    view->show();
    // The view is gone before the result is awaited. The group must still be stored, but there is
    // no longer a view for which naming should start.
    auto made = createGroupInline(view, {shop});
    delete view;   // before the stand-in answers
    const auto group = run(std::move(made));
    ASSERT_TRUE(group);
    EXPECT_EQ(storedGroup(group->id)["name"].toString(), "New group");
    // Lets a naming that was queued for later show itself before the check that there is none.
    drainEvents();
    EXPECT_FALSE(GroupNaming::instance().id());
}

TEST_F(GroupMenus, ARefusedCreationToastsAndStartsNoNaming) {
    standin().script("PATCH", "/v1/account/preferences", {QJsonObject{{"status", 500}, {"body", QJsonObject{{"error", QJsonObject{{"code", "internal"}, {"message", "Groups are resting"}}}}}}});
    // A refusal gives an empty result rather than an error the caller must handle; the user learns
    // of it from the toast, which carries the server's own message.
    EXPECT_FALSE(run(createGroupInline(shell)));
    EXPECT_FALSE(GroupNaming::instance().id());
    EXPECT_EQ(toastText(), "Groups are resting");
    EXPECT_TRUE(state.preferences().deviceGroups().isEmpty());
}

TEST_F(GroupMenus, RenamingSendsOnlyARealChange) {
    storeGroups({{"a", "Work", {work}, QString("blue")}});
    // The three calls that follow must send nothing: the first repeats the present name, the
    // second is blank once trimmed, and the third names a group that doesn't exist.
    const int before = preferenceWrites();
    run(renameGroup(shell, "a", "Work"));
    run(renameGroup(shell, "a", "   "));
    run(renameGroup(shell, "gone", "Other"));
    EXPECT_EQ(preferenceWrites(), before);
    // Trimmed to "Office" before it is stored, with the colour kept and a single write sent.
    run(renameGroup(shell, "a", "  Office "));
    EXPECT_EQ(storedGroup("a")["name"].toString(), "Office");
    EXPECT_EQ(storedGroup("a")["color"].toString(), "blue");
    EXPECT_EQ(preferenceWrites(), before + 1);
}

TEST_F(GroupMenus, DropsMoveThePhonesAndSaySo) {
    // One drop with its expected result. Each case starts from A holding work and shop and B
    // holding shop, so shop is in two groups at once; a and b are the members expected afterwards.
    struct Case {
        const char* what;
        // The dragged phones, then the group they were dragged from, which may be absent.
        DeviceDrag drag;
        QString target;
        QString toast;   // empty: nothing happens
        QStringList a, b;
    };
    // From A onto B, work leaves A and is appended to B, giving {shop} and {shop, work}. A drop on
    // "_ungrouped" clears the phones from both groups, not just from the source A. In the last
    // case work is already in A and only gaming is new, yet the toast counts both dragged phones
    // and nothing is removed.
    const Case cases[] = {
        {"one phone from the ungrouped list onto A", {{gaming}, QString("_ungrouped")}, "a", "Added Gaming rig to A", {work, shop, gaming}, {shop}},
        {"from A onto B", {{work}, QString("a")}, "b", "Moved Work phone to B", {shop}, {shop, work}},
        {"phones of several groups out of all", {allThree, QString("a")}, "_ungrouped", "3 phones are in no group now", {}, {}},
        {"all in the target already", {{shop}, QString("a")}, "b", "", {work, shop}, {shop}},
        {"a deleted target", {{work}, std::nullopt}, "deleted", "", {work, shop}, {shop}},
        {"back onto its own group with an outsider", {{work, gaming}, QString("a")}, "a", "Added 2 phones to A", {work, shop, gaming}, {shop}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        storeGroups({{"a", "A", {work, shop}, std::nullopt}, {"b", "B", {shop}, std::nullopt}});
        // Clears the previous case's message, which would otherwise be read as the answer to this
        // one.
        Toast::dismiss();
        // Read after storeGroups(), whose own write must not be counted.
        const int before = preferenceWrites();
        // The check that decides whether a target accepts the drag has to agree with what the drop
        // then does.
        EXPECT_EQ(canDropOnGroup(state, c.drag, c.target), !QString(c.toast).isEmpty());
        run(dropDeviceOnGroup(shell, c.drag, c.target));
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(preferenceWrites(), before + (QString(c.toast).isEmpty() ? 0 : 1));
        EXPECT_EQ(membersOf(storedGroup("a")), c.a);
        EXPECT_EQ(membersOf(storedGroup("b")), c.b);
    }
}

TEST_F(GroupMenus, TheGroupsSubmenuTicksPartlyAddsTheRestThenRemovesAll) {
    storeGroups({{"a", "Alpha", {shop}, std::nullopt}, {"b", "Beta", {}, std::nullopt}});
    auto* submenu = openSubmenu<GroupsSubmenu>([this](QWidget* parent) { return new GroupsSubmenu(allThree, shell, parent); });
    ASSERT_TRUE(submenu);
    TickRow* alpha = submenu->row("a");
    ASSERT_TRUE(alpha);
    // Only shop of the three phones is in Alpha, so the row is partly ticked and its count is 1.
    EXPECT_TRUE(alpha->partial());
    EXPECT_FALSE(alpha->ticked());
    EXPECT_EQ(alpha->face().count, "1");
    EXPECT_EQ(submenu->footer()->semanticLabel(), "New group with these phones");

    click(alpha);
    ASSERT_TRUE(waitUntil([&] { return membersOf(storedGroup("a")).size() == 3; }));
    // The missing phones are appended behind the one already there, so shop stays first although
    // the account lists work before it.
    EXPECT_EQ(membersOf(storedGroup("a")), (QStringList{shop, work, gaming}));
    ASSERT_EQ(submenu->row("a"), alpha);   // updated in place, the menu still open
    EXPECT_TRUE(alpha->ticked());
    EXPECT_TRUE(alpha->isVisible());

    // With all three phones now in the group, the same click takes them all out; from a partial
    // tick it added the rest.
    click(alpha);
    ASSERT_TRUE(waitUntil([&] { return membersOf(storedGroup("a")).isEmpty(); }));
    EXPECT_FALSE(alpha->ticked());
    EXPECT_FALSE(alpha->partial());
    closeMenus();
}

TEST_F(GroupMenus, TypingFiltersTheGroupsAndTheFooterMakesANamedGroup) {
    storeGroups({{"a", "Alpha", {}, std::nullopt}});
    auto* submenu = openSubmenu<GroupsSubmenu>([this](QWidget* parent) { return new GroupsSubmenu({shop}, shell, parent); });
    ASSERT_TRUE(submenu);
    ASSERT_TRUE(waitUntil([&] { return submenu->search()->editor()->hasFocus(); }));
    EXPECT_EQ(submenu->footerText(), "New group");
    EXPECT_EQ(submenu->footer()->semanticLabel(), "New group with this phone");
    // Sent to whichever widget has the focus, not to the search field by name, to follow the way a
    // user's keys would go.
    QTest::keyClicks(QApplication::focusWidget(), "Work");
    drainEvents();
    EXPECT_TRUE(submenu->rows().isEmpty());
    EXPECT_TRUE(submenu->emptyLine()->isVisible());
    EXPECT_EQ(submenu->emptyLine()->text(), "No groups match");
    EXPECT_EQ(submenu->footerText(), "New group \"Work\"");
    EXPECT_TRUE(menu());   // the letters went to the field, not to the menu

    click(submenu->footer());
    ASSERT_TRUE(waitUntil([&] { return storedGroups().size() == 2; }));
    EXPECT_EQ(storedGroups()[0].toObject()["name"].toString(), "Work");
    EXPECT_EQ(membersOf(storedGroups()[0].toObject()), QStringList{shop});
    // The name came from the search text, so no naming follows, unlike a group made under the
    // default name.
    EXPECT_FALSE(GroupNaming::instance().id());
    // The footer closes the submenu and the menu that holds it, so no closeMenus() is needed here.
    ASSERT_TRUE(waitUntil([&] { return !ModalRoute::topOf(shell); }));
}

TEST_F(GroupMenus, WithoutGroupsTheSubmenuSaysNoneYet) {
    auto* submenu = openSubmenu<GroupsSubmenu>([this](QWidget* parent) { return new GroupsSubmenu({shop}, shell, parent); });
    ASSERT_TRUE(submenu);
    // With no groups stored the line differs from "No groups match", which is for a search that
    // finds nothing.
    EXPECT_EQ(submenu->emptyLine()->text(), "No groups yet");
    EXPECT_TRUE(submenu->emptyLine()->isVisible());
    closeMenus();
}

TEST_F(GroupMenus, ThePhonesSubmenuTicksTheGroupsPhonesAndSearchesNamesAndCodes) {
    storeGroups({{"a", "Alpha", {shop}, std::nullopt}});
    auto* submenu = openSubmenu<PhonesSubmenu>([](QWidget* parent) { return new PhonesSubmenu("a", parent); });
    ASSERT_TRUE(submenu);
    ASSERT_EQ(submenu->rows().size(), 3);
    EXPECT_TRUE(submenu->row(shop)->ticked());
    EXPECT_FALSE(submenu->row(work)->ticked());
    click(submenu->row(work));
    ASSERT_TRUE(waitUntil([&] { return membersOf(storedGroup("a")).size() == 2; }));
    EXPECT_TRUE(submenu->row(work)->ticked());
    submenu->search()->editor()->setFocus();
    // Capitals still find "Gaming rig", so the search ignores case.
    QTest::keyClicks(submenu->search()->editor(), "GAM");
    drainEvents();
    ASSERT_EQ(submenu->rows().size(), 1);
    EXPECT_EQ(submenu->rows()[0]->face().label, "Gaming rig");
    // Added to what is already in the field, making "GAMzz", which no phone matches.
    QTest::keyClicks(submenu->search()->editor(), "zz");
    drainEvents();
    EXPECT_EQ(submenu->emptyLine()->text(), "No phones match");
    closeMenus();
}

TEST_F(GroupMenus, AColourTapKeepsTheSubmenuOpenWithTheCheckMovedAndNoColourRemovesTheKey) {
    storeGroups({{"a", "Alpha", {shop}, QString("blue")}});
    auto* submenu = openSubmenu<GroupColorSubmenu>([](QWidget* parent) { return new GroupColorSubmenu("a", parent); });
    ASSERT_TRUE(submenu);
    EXPECT_EQ(submenu->chosen(), QString("blue"));
    EXPECT_TRUE(findNamed(*submenu, "Blue, chosen"));
    click(findNamed(*submenu, "Teal"));
    // Checked before the write is waited for: the submenu shows the new colour without needing the
    // stored document to be read first.
    EXPECT_EQ(submenu->chosen(), QString("teal"));
    EXPECT_TRUE(findNamed(*submenu, "Teal, chosen"));
    ASSERT_TRUE(waitUntil([&] { return storedGroup("a")["color"].toString() == "teal"; }));
    click(findNamed(*submenu, "No colour"));
    // Choosing no colour removes the key from the stored group instead of leaving it empty.
    ASSERT_TRUE(waitUntil([&] { return !storedGroup("a").contains("color"); }));
    EXPECT_TRUE(findNamed(*submenu, "No colour, chosen"));
    EXPECT_TRUE(menu());
    closeMenus();
}

TEST_F(GroupMenus, TheMenuOfTheUngroupedHoldsOnlyItsHeadingAndShowItsPhones) {
    storeGroups({{"a", "Alpha", {shop}, std::nullopt}});
    int shown = 0;
    detach(showDeviceGroupMenu(shell, shell->mapToGlobal(QPoint(300, 200)), "_ungrouped", [&] { ++shown; }), "test");
    drainEvents();
    ASSERT_TRUE(menu());
    EXPECT_EQ(menuLabels(), QStringList{"Show its phones"});
    EXPECT_TRUE(findNamed(*window, "Not in a group"));
    // The heading takes place 0 in the list, so "Show its phones" is row 1 and, in the menu opened
    // next, "Rename" is row 2.
    click(menu()->list()->row(1));
    ASSERT_TRUE(waitUntil([&] { return shown == 1; }));

    detach(showDeviceGroupMenu(shell, shell->mapToGlobal(QPoint(300, 200)), "a", [&] { ++shown; }), "test");
    drainEvents();
    ASSERT_TRUE(menu());
    EXPECT_EQ(menuLabels(), (QStringList{"Show its phones", "Rename", "Choose phones", "Colour", "Delete group"}));
    click(menu()->list()->row(2));
    // Rename opens no dialog of its own; it marks the group as being named, and the sidebar row
    // takes over from there.
    ASSERT_TRUE(waitUntil([&] { return GroupNaming::instance().id() == QString("a"); }));
}

TEST_F(GroupMenus, AnEntryChosenAfterTheMenusViewWentDoesNothing) {
    storeGroups({{"a", "Alpha", {shop}, std::nullopt}});
    auto* view = new QWidget(shell);
    view->show();
    int shown = 0;
    detach(showDeviceGroupMenu(view, shell->mapToGlobal(QPoint(300, 200)), "a", [&] { ++shown; }), "test");
    drainEvents();
    ASSERT_TRUE(menu());
    delete view;
    drainEvents();
    // The menu belongs to the shell's routes and outlives the view it was opened for, so its
    // entries can still be clicked and must cope with the view being gone.
    ASSERT_TRUE(menu());
    click(menu()->list()->row(2));   // "Rename"
    drainEvents();
    EXPECT_FALSE(GroupNaming::instance().id());
    EXPECT_EQ(shown, 0);
    closeMenus();
}
