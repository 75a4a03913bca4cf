// The group editor and the delete confirmation, opened from the pane's "Edit group" and from
// the shell, against the stand-in.

#include "groups_fixture.h"

#include "phones/device_group_editor.h"
#include "util/detach.h"
#include "widgets/app_text_button.h"
#include "widgets/app_text_field.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/field_error.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QLineEdit>

using namespace test;

namespace {


// Signs in and opens the shell before each test, so a test starts on the pane with the editor
// closed. The editor is then opened by calling showDeviceGroupEditor rather than through a menu.
class GroupEditor : public GroupsTest {
protected:
    void SetUp() override {
        GroupsTest::SetUp();
        signIn();
        open();
    }
    DeviceGroupEditor* openEditor(std::optional<DeviceGroup> group) {
        // Detached, because the editor stays open while the test goes on. No group means a new one
        // is being made; a group means that one is edited.
        detach(showDeviceGroupEditor(shell, group), "test");
        drainEvents();
        return window->findChild<DeviceGroupEditor*>();
    }
    void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        drainEvents();
    }
    QLineEdit* nameEditor(DeviceGroupEditor* editor) { return qobject_cast<QLineEdit*>(editor->nameField()->editor()); }
    void closeAll() {
        // Works from the top route down and waits until each has left, or the loop would call
        // close() again on a route that is still going.
        while (ModalRoute* route = ModalRoute::topOf(shell)) {
            route->close();
            ASSERT_TRUE(waitUntil([&] { return ModalRoute::topOf(shell) != route; }));
        }
    }
};

}  // namespace

TEST_F(GroupEditor, ABlankNameIsRefusedAndANewGroupIsAddedAtTheEnd) {
    storeGroups({{"a", "Alpha", {}, std::nullopt}});
    DeviceGroupEditor* editor = openEditor(std::nullopt);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(named("New group"));
    EXPECT_EQ(editor->saveButton()->label(), "Make group");
    nameEditor(editor)->setText("   ");
    // Counted before the click, so an unchanged number shows the blank name was refused without a
    // request being sent.
    const int writes = preferenceWrites();
    click(editor->saveButton());
    EXPECT_EQ(editor->error(), QString("Give the group a name"));
    EXPECT_EQ(preferenceWrites(), writes);

    nameEditor(editor)->setText("Testing");
    // Ticked in the reverse of the account's order, so the stored order checked below can't come
    // from the order of the clicks.
    click(editor->tick(gaming));
    click(editor->tick(work));
    EXPECT_TRUE(named("Phones · 2 chosen"));
    click(editor->saveButton());
    ASSERT_TRUE(waitUntil([&] { return storedGroups().size() == 2; }));
    const QJsonObject made = storedGroups()[1].toObject();
    EXPECT_EQ(made["name"].toString(), "Testing");
    EXPECT_EQ(membersOf(made), (QStringList{work, gaming}));   // in the account's order
    // A group with no colour is stored without the key, not with an empty value.
    EXPECT_FALSE(made.contains("color"));
    ASSERT_TRUE(waitUntil([&] { return !window->findChild<DeviceGroupEditor*>(); }));
}

TEST_F(GroupEditor, ChooseAllAndClearFollowTheTicks) {
    // Handed to the editor without being stored. It already holds all three phones, so the button
    // starts as "Clear"; unticking one is enough to turn it into "Choose all".
    DeviceGroupEditor* editor = openEditor(DeviceGroup{"a", "Alpha", {work, shop, gaming}, std::nullopt});
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->chooseAllButton()->label(), "Clear");
    click(editor->tick(shop));
    EXPECT_EQ(editor->chooseAllButton()->label(), "Choose all");
    click(editor->chooseAllButton());
    EXPECT_EQ(editor->chosen().size(), 3);
    EXPECT_TRUE(editor->tick(shop)->chosen());
    click(editor->chooseAllButton());
    EXPECT_TRUE(editor->chosen().isEmpty());
    EXPECT_TRUE(named("Phones · 0 chosen"));
    closeAll();
}

TEST_F(GroupEditor, ARenamedColouredGroupKeepsItsColourAndPlace) {
    storeGroups({{"a", "Alpha", {shop}, QString("pink")}, {"b", "Beta", {}, std::nullopt}});
    DeviceGroupEditor* editor = openEditor(state.preferences().deviceGroup("a"));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(named("Edit group"));
    EXPECT_EQ(editor->saveButton()->label(), "Save");
    nameEditor(editor)->setText("Office");
    // Return in the name field saves just as the button does.
    QTest::keyClick(nameEditor(editor), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return storedGroup("a")["name"].toString() == "Office"; }));
    // The edit touched only the name, so the colour and the first place in the list must come
    // through the save unchanged.
    EXPECT_EQ(storedGroup("a")["color"].toString(), "pink");
    EXPECT_EQ(storedGroups()[0].toObject()["id"].toString(), "a");
}

TEST_F(GroupEditor, ARefusedSaveShowsTheMessageUnderTheNameWithTheButtonsBack) {
    DeviceGroupEditor* editor = openEditor(std::nullopt);
    ASSERT_TRUE(editor);
    // The refusal has to be scripted before the click, so that the save meets it. The message in
    // its body is the text the editor is expected to show.
    standin().script("PATCH", "/v1/account/preferences",
                     {QJsonObject{{"status", 500}, {"body", QJsonObject{{"error", QJsonObject{{"code", "internal"}, {"message", "Try later"}}}}}}});
    nameEditor(editor)->setText("Work");
    click(editor->saveButton());
    ASSERT_TRUE(waitUntil([&] { return editor->error().has_value(); }));
    EXPECT_EQ(editor->error(), QString("Try later"));
    // Shown on screen, under the name's box.
    FieldError* line = editor->nameField()->errorLine();
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->message(), "Try later");
    QLineEdit* name = nameEditor(editor);
    // Both points are mapped to the window, since positions inside two different widgets can't be
    // compared directly.
    EXPECT_GT(line->mapTo(window.get(), QPoint()).y(), name->mapTo(window.get(), name->rect().center()).y());
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    EXPECT_EQ(editor->saveButton()->label(), "Make group");
    // The refused group must not be left behind in the local state, where the pane would show it
    // as made.
    EXPECT_TRUE(state.preferences().deviceGroups().isEmpty());
    closeAll();
}

TEST_F(GroupEditor, DeleteGroupAsksThenDeletesAndCloses) {
    storeGroups({{"a", "Work", {shop}, std::nullopt}});
    DeviceGroupEditor* editor = openEditor(state.preferences().deviceGroup("a"));
    ASSERT_TRUE(editor);
    click(editor->deleteButton());
    // The confirmation opens over the editor, and nothing is deleted until its own button is
    // clicked.
    ASSERT_TRUE(waitUntil([&] { return window->findChild<ConfirmationSheet*>() != nullptr; }));
    EXPECT_TRUE(named("Delete \"Work\"?"));
    EXPECT_TRUE(named("Only the group goes. Its phones stay on your account, running as they are."));
    auto* sheet = window->findChild<ConfirmationSheet*>();
    click(sheet->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return storedGroups().isEmpty(); }));
    // Waited for separately from the deletion, as the editor may still be closing when the stored
    // list is already empty.
    ASSERT_TRUE(waitUntil([&] { return !window->findChild<DeviceGroupEditor*>(); }));
    EXPECT_TRUE(state.phones().deviceOrNull(shop));
}
