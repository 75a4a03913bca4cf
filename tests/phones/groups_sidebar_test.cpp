// The sidebar's group tree and phone drags as the shell shows them against the stand-in:
// folding, naming, taps timed by the test's clock, and drops from the tree and from the pane.

#include "groups_fixture.h"

#include "phones/draggable_device.h"
#include "phones/devices_grid.h"
#include "support/test_clock.h"
#include "widgets/app_sidebar.h"
#include "widgets/device_drag.h"
#include "widgets/sidebar_group_tree.h"
#include "widgets/sidebar_phone_list.h"
#include "widgets/sidebar_phones.h"
#include "widgets/shared_text.h"
#include "widgets/toolbar_search.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

using namespace test;
using namespace std::chrono_literals;

namespace {


class GroupsSidebar : public GroupsTest {
protected:
    void SetUp() override {
        GroupsTest::SetUp();
        signIn();
    }
    // The tree of the docked sidebar; the overlay sidebar has a tree of its own.
    SidebarGroupTree* tree() const { return shell->sidebar()->phoneArea()->tree(); }
    QStringList rowLabels() const {
        QStringList out;
        // Rows that are hidden are left out, so a test sees just the labels a user would.
        for (SidebarGroup* row : tree()->groupRows())
            if (row->isVisible()) out << row->semanticLabel();
        return out;
    }
    SidebarGroup* row(const QString& id) const { return tree()->group(id); }
    void click(QWidget* widget, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, modifiers, widget->rect().center());
        drainEvents();
    }
    QLineEdit* nameEditor(const QString& id) const {
        SidebarGroup* r = row(id);
        // Null when the group has no row or its row holds no name field, which tests use to tell
        // that no naming is shown there.
        return r && r->nameField() ? r->nameField()->editor() : nullptr;
    }
    // As the platform reports one: a click, then the second press as a double click event.
    void doubleClick(QWidget* widget) {
        // Sent as press, release, double click event, release. The second press never arrives as
        // an ordinary press event, so a widget that counted only those would miss the second tap.
        const QPoint at = widget->rect().center();
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &second);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
        drainEvents();
    }
    // A left-button drag from `from` (a point of `source`) to the middle of `target`.
    void dragTo(QWidget* source, QPoint from, QWidget* target) {
        QTest::mousePress(source, Qt::LeftButton, {}, from);
        // The first move takes the pointer far enough from the press to start the drag; the next
        // one carries it to the target.
        QTest::mouseMove(source, from + QPoint(4, 30));
        // While the button is down the widget that was pressed gets the moves and the release, so
        // the target's middle is turned into the source's coordinates.
        const QPoint end = source->mapFromGlobal(target->mapToGlobal(target->rect().center()));
        QTest::mouseMove(source, end);
        QTest::mouseRelease(source, Qt::LeftButton, {}, end);
        drainEvents();
    }
};

}  // namespace

TEST_F(GroupsSidebar, WithoutGroupsAllPhonesThenNotInAGroupFoldedUntilEveryPhoneIsGrouped) {
    open();
    EXPECT_EQ(rowLabels(), QStringList{"All phones, 3 phones"});
    EXPECT_TRUE(named("Fold All phones"));
    ASSERT_TRUE(tree()->phonesOf("_ungrouped"));
    EXPECT_EQ(tree()->phonesOf("_ungrouped")->model()->rowCount(), 3);
    EXPECT_TRUE(named("Group phones to keep them apart: Work, Testing, a client."));

    // The hint with its button is there only while no group exists, as the check further down
    // shows.
    click(findNamed(*tree()->hint(), "New group"));
    // The naming starts once the new group has been stored, so its id has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return GroupNaming::instance().id().has_value(); }));
    const QString id = *GroupNaming::instance().id();
    QLineEdit* editor = nameEditor(id);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), "New group");
    EXPECT_EQ(editor->selectedText(), "New group");
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));

    // Escape keeps the name, ends the naming and reaches nothing else.
    const int writes = preferenceWrites();
    QTest::keyClick(editor, Qt::Key_Escape);
    drainEvents();
    EXPECT_FALSE(GroupNaming::instance().id());
    EXPECT_EQ(preferenceWrites(), writes);
    // Once a group exists, "All phones" gives way to "Not in a group", which starts folded, so it
    // has no phone list until it is opened out.
    EXPECT_EQ(rowLabels(), (QStringList{"New group, 0 phones", "Not in a group, 3 phones"}));
    EXPECT_FALSE(tree()->phonesOf("_ungrouped"));
    EXPECT_TRUE(findNamed(*row("_ungrouped"), "Open out"));
    EXPECT_FALSE(tree()->hint()->isVisible());

    // With the last loose phone in a group, the "Not in a group" row has nothing to hold and goes.
    run(state.preferences().setGroupMembers(id, {work, shop, gaming}, true));
    drainEvents();
    EXPECT_EQ(rowLabels(), QStringList{"New group, 3 phones"});
}

TEST_F(GroupsSidebar, TheNameFieldSavesOnEnterAndWhenClickedAwayAndKeepsFortyCharacters) {
    storeGroups({{"a", "Work", {work}, QString("blue")}, {"b", "Testing", {}, std::nullopt}});
    open();
    GroupNaming::instance().set(QString("a"));
    drainEvents();
    QLineEdit* editor = nameEditor("a");
    ASSERT_TRUE(editor);
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    // The old name is selected when the field opens, so typing replaces it: the result is
    // "Office", not "WorkOffice".
    QTest::keyClicks(editor, "Office");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return storedGroup("a")["name"].toString() == "Office"; }));
    EXPECT_EQ(storedGroup("a")["color"].toString(), "blue");
    EXPECT_FALSE(GroupNaming::instance().id());

    GroupNaming::instance().set(QString("b"));
    drainEvents();
    editor = nameEditor("b");
    ASSERT_TRUE(editor);
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    // Counted in code points: a character outside the basic plane is one, and is never split.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 38 letters and three faces make 41 code points, one over the limit of 40, so the last face
    // is dropped whole. The text kept is 42 UTF-16 units long, which a limit on QString::size()
    // would have cut.
    editor->insert(QString(38, QLatin1Char('y')) + face + face + face);
    EXPECT_EQ(editor->text(), QString(38, QLatin1Char('y')) + face + face);
    editor->selectAll();
    QTest::keyClicks(editor, QString(45, QLatin1Char('x')));
    // Each x is one code point and one unit, so size() can be compared with the limit here: 45
    // typed, 40 kept.
    EXPECT_EQ(editor->text().size(), GroupNameField::maxRunes);
    // Clicking away (the focus goes elsewhere) saves what was typed.
    shell->sidebar()->searchField()->editor()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return storedGroup("b")["name"].toString() == QString(40, QLatin1Char('x')); }));
    EXPECT_FALSE(GroupNaming::instance().id());
}

TEST_F(GroupsSidebar, InTheOverlaySidebarARenameStaysAndEscapeLeavesTheOverlayOpen) {
    storeGroups({{"a", "Work", {work}, std::nullopt}});
    // At this width the docked sidebar is hidden, and the button brings the sidebar up as an
    // overlay.
    open(0, QSize(899, 700));
    click(named("Show the sidebar"));
    AppSidebar* over = shell->overlaySidebar();
    ASSERT_TRUE(over);
    SidebarGroupTree* overTree = over->phoneArea()->tree();
    // The same lookup as nameEditor(), but in the overlay's own tree.
    const auto overEditor = [&]() -> QLineEdit* {
        SidebarGroup* r = overTree->group("a");
        return r && r->nameField() ? r->nameField()->editor() : nullptr;
    };

    GroupNaming::instance().set(QString("a"));
    drainEvents();
    EXPECT_FALSE(nameEditor("a"));   // the docked sidebar, hidden, holds no field
    QLineEdit* editor = overEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    // Escape ends the naming only: the overlay, which Escape closes, stays open.
    QTest::keyClick(editor, Qt::Key_Escape);
    drainEvents();
    EXPECT_FALSE(GroupNaming::instance().id());
    EXPECT_TRUE(shell->overlayOpen());
    EXPECT_EQ(overTree->group("a")->face().name, "Work");

    GroupNaming::instance().set(QString("a"));
    drainEvents();
    editor = overEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    // Both Return and the loss of focus save the name. Counting from here shows that the two
    // together send a single write.
    const int writes = preferenceWrites();
    QTest::keyClicks(editor, "Office");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return storedGroup("a")["name"].toString() == "Office"; }));
    drainEvents();
    EXPECT_EQ(state.preferences().deviceGroup("a")->name, "Office");
    EXPECT_EQ(preferenceWrites(), writes + 1);
    EXPECT_EQ(storedGroup("a")["name"].toString(), "Office");
}

TEST_F(GroupsSidebar, TwoTapsWithin450MsRenameAndOnlyAStoredGroup) {
    storeGroups({{"a", "Work", {work}, std::nullopt}});
    open();
    int opened = 0;
    const auto open = tree()->onOpenGroup;
    // Wraps the shell's own handler instead of replacing it, so a tap still opens the group while
    // the test counts it.
    tree()->onOpenGroup = [&opened, open](const QString& id) {
        ++opened;
        if (open) open(id);
    };
    // Taps are timed by this clock, which moves when the test advances it, so both sides of the
    // limit can be hit to the millisecond.
    TestClock clock;
    click(row("a"));
    EXPECT_EQ(shell->sidebar()->inputs().openGroupId, QString("a"));
    EXPECT_TRUE(tree()->phonesOf("a"));   // the first tap unfolds it too
    // One millisecond inside the limit: the second tap counts as a pair with the first and starts
    // the naming.
    clock.advance(449ms);
    click(row("a"));
    EXPECT_EQ(GroupNaming::instance().id(), QString("a"));
    GroupNaming::instance().set(std::nullopt);
    drainEvents();

    // Puts the next tap well clear of the last one, so the two can't be taken for a pair.
    clock.advance(1s);
    opened = 0;
    click(row("a"));
    // Exactly 450 ms is already too late. The taps count as two single ones, and the group is
    // opened twice.
    clock.advance(450ms);
    click(row("a"));
    EXPECT_FALSE(GroupNaming::instance().id());
    EXPECT_EQ(opened, 2);

    // A double click: the second press comes as a double click event, and counts as a tap.
    clock.advance(1s);
    doubleClick(row("a"));
    EXPECT_EQ(GroupNaming::instance().id(), QString("a"));
    GroupNaming::instance().set(std::nullopt);
    drainEvents();

    clock.advance(1s);
    // Two taps with no time between them, which would rename a stored group. "_ungrouped" is no
    // stored group, so they only open it.
    click(row("_ungrouped"));
    click(row("_ungrouped"));
    EXPECT_FALSE(GroupNaming::instance().id());
    EXPECT_EQ(shell->sidebar()->inputs().openGroupId, QString("_ungrouped"));
}

TEST_F(GroupsSidebar, AGroupMadeWhileSearchingClearsTheSearchAndShowsItsFieldAtTheTop) {
    QList<DeviceGroup> many;
    // Twelve groups of two phones, all opened out below, make the tree taller than the 600 pixel
    // window, so that it can be scrolled.
    for (int i = 0; i < 12; ++i) many << DeviceGroup{QStringLiteral("g%1").arg(i), QStringLiteral("Group %1").arg(i), {work, shop}, std::nullopt};
    storeGroups(many);
    open(0, QSize(1360, 600));
    for (int i = 0; i < 12; ++i) click(findNamed(*row(QStringLiteral("g%1").arg(i)), "Open out"));
    tree()->verticalScrollBar()->setValue(tree()->verticalScrollBar()->maximum());
    // Without a tree scrolled away from the top, the later wait for value 0 would prove nothing.
    ASSERT_GT(tree()->verticalScrollBar()->value(), 0);
    // Searching puts the flat list in place of the tree, so a group made now would have no row on
    // screen for its name field.
    shell->search().setText(QStringLiteral("sho"));
    drainEvents();
    EXPECT_EQ(shell->sidebar()->phoneArea()->shown(), SidebarPhones::Shown::list);

    click(named("New group"));
    ASSERT_TRUE(waitUntil([&] { return GroupNaming::instance().id().has_value(); }));
    // Waits for both the tree's return and its scroll to the top, as the new group is stored first
    // and its field would be out of sight at the old position.
    ASSERT_TRUE(waitUntil([&] { return tree()->isVisible() && tree()->verticalScrollBar()->value() == 0; }));
    EXPECT_TRUE(shell->search().text().isEmpty());
    QLineEdit* editor = nameEditor(*GroupNaming::instance().id());
    ASSERT_TRUE(editor);
    EXPECT_EQ(tree()->groupRows().first(), row(*GroupNaming::instance().id()));
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    EXPECT_EQ(editor->selectedText(), "New group");
}

TEST_F(GroupsSidebar, APhoneDraggedFromTheTreeOntoAGroupJoinsIt) {
    storeGroups({{"a", "A", {work}, std::nullopt}});
    open();
    // With a group stored, the loose phones start folded away, and their list exists only once the
    // row is opened out.
    click(findNamed(*row("_ungrouped"), "Open out"));
    SidebarPhoneList* loose = tree()->phonesOf("_ungrouped");
    ASSERT_TRUE(loose);
    const QModelIndex shopRow = loose->model()->index(loose->phoneModel()->rowOf(shop), 0);
    int opened = 0;
    QObject::connect(&state, &AppState::changed, &state, [&] { opened += shell->tab() != 0; });
    // The drag starts on the viewport, which is the widget that receives an item view's mouse
    // events.
    dragTo(loose->viewport(), loose->visualRect(shopRow).center(), row("a"));
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Added Shop to A"; }));
    EXPECT_EQ(membersOf(storedGroup("a")), (QStringList{work, shop}));
    EXPECT_TRUE(tree()->phonesOf("a"));   // unfolded to show what came
    EXPECT_FALSE(DeviceDragTracker::active());

    // Dragged from A onto the pseudo group: out of every group.
    SidebarPhoneList* inA = tree()->phonesOf("a");
    const QModelIndex workRow = inA->model()->index(inA->phoneModel()->rowOf(work), 0);
    dragTo(inA->viewport(), inA->visualRect(workRow).center(), row("_ungrouped"));
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Work phone is in no group now"; }));
    EXPECT_EQ(membersOf(storedGroup("a")), QStringList{shop});
}

TEST_F(GroupsSidebar, ADragThatChangesNothingNeitherHighlightsNorDrops) {
    // Work is in both A and B, so dropping it from A onto B would change nothing and B must not
    // offer itself as a target.
    storeGroups({{"a", "A", {work, shop}, std::nullopt}, {"b", "B", {work}, std::nullopt}});
    open();
    click(findNamed(*row("a"), "Open out"));
    SidebarPhoneList* inA = tree()->phonesOf("a");
    ASSERT_TRUE(inA);
    const QModelIndex workRow = inA->model()->index(inA->phoneModel()->rowOf(work), 0);
    const QPoint from = inA->visualRect(workRow).center();
    // Done step by step instead of with dragTo(), so the drag can be looked at before the button
    // is released.
    QTest::mousePress(inA->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(inA->viewport(), from + QPoint(4, 30));
    ASSERT_TRUE(DeviceDragTracker::active());
    EXPECT_EQ(DeviceDragTracker::active()->card()->label(), "Work phone");
    EXPECT_EQ(inA->draggedId(), work);
    const QPoint overB = inA->viewport()->mapFromGlobal(row("b")->mapToGlobal(row("b")->rect().center()));
    QTest::mouseMove(inA->viewport(), overB);
    EXPECT_FALSE(row("b")->isDropHovered());
    // Counted just before the release, the one moment at which a drop could send a write.
    const int writes = preferenceWrites();
    QTest::mouseRelease(inA->viewport(), Qt::LeftButton, {}, overB);
    drainEvents();
    EXPECT_EQ(preferenceWrites(), writes);
    EXPECT_TRUE(inA->draggedId().isEmpty());
    EXPECT_EQ(shell->sidebar()->inputs().selectedPhoneId, std::nullopt);   // a drag never opens
}

TEST_F(GroupsSidebar, ADragWhoseListGoesMidwayLeavesNoHighlightBehind) {
    storeGroups({{"a", "A", {work, shop}, std::nullopt}, {"b", "B", {}, std::nullopt}});
    open();
    click(findNamed(*row("a"), "Open out"));
    SidebarPhoneList* inA = tree()->phonesOf("a");
    ASSERT_TRUE(inA);
    const QPoint from = inA->visualRect(inA->model()->index(inA->phoneModel()->rowOf(work), 0)).center();
    QTest::mousePress(inA->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(inA->viewport(), from + QPoint(4, 30));
    QTest::mouseMove(inA->viewport(), inA->viewport()->mapFromGlobal(row("b")->mapToGlobal(row("b")->rect().center())));
    ASSERT_TRUE(DeviceDragTracker::active());
    // The highlight must be there first, or its absence after the fold would prove nothing.
    ASSERT_TRUE(row("b")->isDropHovered());
    // Folding A takes its phone rows, and the drag they started, away.
    const QPointer<SidebarPhoneList> list(inA);
    // Called directly, since a click on the row would need the mouse button that is still holding
    // the drag.
    row("a")->onToggleFold();
    // The list is deleted rather than hidden, and the QPointer turns null when that has happened.
    ASSERT_TRUE(waitUntil([&] { return !list; }));
    EXPECT_FALSE(DeviceDragTracker::active());
    EXPECT_FALSE(row("b")->isDropHovered());
    const int writes = preferenceWrites();
    // Sent to the window, as the widget that was pressed no longer exists. The release over B must
    // not count as a drop.
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, window->mapFromGlobal(row("b")->mapToGlobal(row("b")->rect().center())));
    drainEvents();
    EXPECT_EQ(preferenceWrites(), writes);
}

TEST_F(GroupsSidebar, APaneTileDragsTheWholeChoiceOnlyWhenItIsChosen) {
    storeGroups({{"a", "A", {}, std::nullopt}});
    open();
    const auto tile = [&](const QString& id) { return pane()->tileOf(id)->pressable(); };
    // Ctrl adds each tile to the choice; a plain click would open the phone instead.
    for (const QString& id : {work, shop, gaming}) click(tile(id), Qt::ControlModifier);
    ASSERT_EQ(pane()->choice().chosen().size(), 3);
    auto* drag = window->findChildren<DraggableDevice*>().value(0);
    ASSERT_TRUE(drag);
    // Finds the draggable that belongs to shop, the tile pressed below, since the order in which
    // the window lists its children is not fixed by the test.
    for (DraggableDevice* d : window->findChildren<DraggableDevice*>())
        if (d->phoneId() == shop) drag = d;
    // Shop is one of the chosen phones, so dragging it stands for all three.
    EXPECT_EQ(drag->label(), "3 phones");

    const QPoint from = tile(shop)->rect().center();
    QTest::mousePress(tile(shop), Qt::LeftButton, {}, from);
    QTest::mouseMove(tile(shop), from + QPoint(30, 4));
    ASSERT_TRUE(drag->isDragging());
    EXPECT_EQ(DeviceDragTracker::active()->card()->label(), "3 phones");
    // The tile keeps receiving the moves, so the middle of A's row is given in the tile's
    // coordinates.
    const QPoint overA = tile(shop)->mapFromGlobal(row("a")->mapToGlobal(row("a")->rect().center()));
    QTest::mouseMove(tile(shop), overA);
    EXPECT_TRUE(row("a")->isDropHovered());
    QTest::mouseRelease(tile(shop), Qt::LeftButton, {}, overA);
    drainEvents();
    // The toast comes once the write is answered.
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Added 3 phones to A"; }));
    EXPECT_EQ(membersOf(storedGroup("a")).size(), 3);
    EXPECT_EQ(pane()->choice().chosen().size(), 3);   // the drag was no tap

    // Without a choice a tile drags itself.
    click(tile(work), Qt::ControlModifier);
    for (DraggableDevice* d : window->findChildren<DraggableDevice*>())
        if (d->phoneId() == work) EXPECT_EQ(d->label(), "Work phone");
}

TEST_F(GroupsSidebar, EscapeEndsADragWithoutDroppingOrTapping) {
    storeGroups({{"a", "A", {}, std::nullopt}});
    open();
    QWidget* tile = pane()->tileOf(shop)->pressable();
    const QPoint from = tile->rect().center();
    QTest::mousePress(tile, Qt::LeftButton, {}, from);
    const QPoint overA = tile->mapFromGlobal(row("a")->mapToGlobal(row("a")->rect().center()));
    QTest::mouseMove(tile, from + QPoint(30, 4));
    QTest::mouseMove(tile, overA);
    ASSERT_TRUE(DeviceDragTracker::active());
    EXPECT_TRUE(row("a")->isDropHovered());
    // Goes to the focused widget, or to the window when nothing has the focus, because a drag with
    // the mouse need not move the keyboard focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Escape);
    EXPECT_FALSE(DeviceDragTracker::active());
    EXPECT_FALSE(row("a")->isDropHovered());
    const int writes = preferenceWrites();
    // The button was still down when Escape ended the drag. Its release over A must neither drop
    // the phone nor pass for a tap on the tile.
    QTest::mouseRelease(tile, Qt::LeftButton, {}, overA);
    drainEvents();
    EXPECT_EQ(preferenceWrites(), writes);
    EXPECT_TRUE(toastText().isEmpty());
    EXPECT_EQ(shell->tab(), ShellTab::devices);   // the press opened nothing
    EXPECT_FALSE(shell->sidebar()->inputs().selectedPhoneId);
}
