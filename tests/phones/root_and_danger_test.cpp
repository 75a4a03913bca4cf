// Root access and the reset-and-delete group of a phone against the stand-in: what each asks,
// what reaches the service and what the user is told.

#include "detail_fixture.h"

#include "phones/danger_group.h"
#include "phones/danger_zone_screen.h"
#include "phones/root_access_sheet.h"
#include "shell/shell_tab.h"
#include "theme/app_colors.h"
#include "util/detach.h"
#include "widgets/app_text_field.h"
#include "widgets/settings_row.h"
#include "widgets/side_panel.h"
#include "widgets/styled_text.h"

using test::drainEvents;
using test::run;
using test::waitUntil;

namespace {

class RootAccess : public test::DetailTest {
protected:
    // A sheet on its way out can still be a visible child of the window, so one whose route is
    // closing is passed over. Null therefore means that no sheet is open or that it has begun to
    // close.
    RootAccessSheet* sheet() const {
        for (auto* sheet : window->findChildren<RootAccessSheet*>()) {
            const ModalRoute* route = ModalRoute::of(sheet);
            if (sheet->isVisible() && route && !route->isClosing()) return sheet;
        }
        return nullptr;
    }
    void openSheet(bool rootOn) {
        // The root state is set before the page is shown, so the tile and the sheet opened from it
        // start from that state.
        phoneState(QStringLiteral("ph-1001"), {{"root_enabled", rootOn}});
        showPage(QStringLiteral("ph-1001"));
        click(tile(QStringLiteral("Root")));
        ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    }
};

TEST_F(RootAccess, DismissingTheConfirmationChangesNothing) {
    openSheet(true);
    EXPECT_TRUE(test::findNamed(*sheet(), RootAccessSheet::helpLabel));
    EXPECT_TRUE(test::findNamed(*sheet(), QStringLiteral("Currently enabled")));
    // The sheet's button asks first and sends nothing by itself; the request depends on the answer
    // to the confirmation.
    click(sheet()->actionButton());
    ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
    EXPECT_TRUE(test::findNamed(*window, QStringLiteral("Disable Root Access?")));
    // The neutral fill, with a label that reads on it.
    EXPECT_EQ(confirmation()->buttonColor(), AppColors::surface3());
    EXPECT_EQ(confirmation()->buttonLabelColor(), AppColors::textPrimary());
    EXPECT_EQ(confirmation()->iconColor(), AppColors::textSecondary());
    answer(false);
    // Declining leads back to the sheet, not out of it, so the user can still choose again.
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    EXPECT_TRUE(state.phones().deviceOrNull("ph-1001")->rootEnabled);
    EXPECT_EQ(state.phones().deviceOrNull("ph-1001")->status, DeviceStatus::online);
    // Checked at the service as well as in the state, since a request could go out without the
    // phone's state showing it.
    EXPECT_EQ(requests("POST", "/v1/devices/ph-1001/root"), 0);
}

TEST_F(RootAccess, ConfirmingShowsTheChangeAtOnceAndTellsTheOpeningPage) {
    openSheet(true);
    // Holding the answer back for three seconds leaves room to see the state that the app sets by
    // itself: the phone already stopping, with root off.
    standin().script("POST", "/v1/devices/ph-1001/root", QJsonArray{QJsonObject{{"delay_ms", 3000}, {"body", QJsonObject{{"root_enabled", false}}}}});
    click(sheet()->actionButton());
    answer(true);
    // Before the service has answered.
    EXPECT_EQ(state.phones().deviceOrNull("ph-1001")->status, DeviceStatus::stopping);
    EXPECT_FALSE(state.phones().deviceOrNull("ph-1001")->rootEnabled);
    ASSERT_TRUE(waitUntil([&] { return toastText() == QLatin1String("Root disabled, restarting your phone"); }));
    EXPECT_FALSE(sheet());
    // The page that opened the sheet is still there and its tile has followed the change.
    EXPECT_EQ(tile(QStringLiteral("Root"))->value().value_or(QString()), QStringLiteral("Off"));
}

TEST_F(RootAccess, NoToastWhenTheOpeningPageClosedMeanwhile) {
    openSheet(false);
    EXPECT_TRUE(test::findNamed(*sheet(), QStringLiteral("Enable Root")));
    click(sheet()->actionButton());
    ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
    // Takes the phone's page away while the confirmation is still up. The change must go through
    // all the same, but there is no page left to announce it on.
    shell->pane()->popToFirst();
    drainEvents();
    answer(true);
    ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr && !ModalRoute::topOf(window.get()); }));
    // Gives a late toast the chance to appear before the test checks that there is none.
    drainEvents();
    EXPECT_TRUE(state.phones().deviceOrNull("ph-1001")->rootEnabled);
    EXPECT_EQ(toastText(), QString());
}

TEST_F(RootAccess, TheSheetGoesWithItsPhone) {
    openSheet(true);
    state.phones().forget(QStringLiteral("ph-1001"));
    ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr; }));
    // For a phone that is gone the question ends as declined without anyone answering it, so a
    // caller can treat it like a dismissal.
    EXPECT_FALSE(run(confirmRootChange(shell, QStringLiteral("ph-1001"), false)));
}

// ---- Reset and delete

class ResetAndDelete : public test::DetailTest {
protected:
    // The group in a side panel over the shell, as the phone's page opens it.
    void openGroup(const QString& id) {
        // Showing the panel is detached, so the call returns without waiting for the panel to
        // close; the wait below is for the group to appear.
        detach(showSidePanel(shell, [id](QWidget* parent) {
                   // Created as a child of the widget the panel hands in, so Qt deletes the group
                   // together with it.
                   auto* group = new DangerGroup(id, parent);
                   return group;
               },
                               QStringLiteral("Close reset & delete")),
               QStringLiteral("test"));
        ASSERT_TRUE(waitUntil([&] { return group() != nullptr && group()->isVisible(); }));
        drainEvents();
    }
    // The group of the panel on screen (one closing may linger a moment).
    DangerGroup* group() const {
        // Asks the navigator instead of checking visibility, which a closing panel may still have.
        // openGroup adds its own check that the group is visible.
        for (auto* group : window->findChildren<DangerGroup*>())
            if (Navigator::holds(group)) return group;
        return nullptr;
    }
    SettingsRow* row(const QString& title) const {
        // Any text in the row may match, not just the first, and a hidden row does not count. The
        // group must be open, as it is used without a check.
        for (auto* row : group()->findChildren<SettingsRow*>())
            for (auto* text : row->findChildren<StyledText*>())
                if (text->text() == title && row->isVisible()) return row;
        return nullptr;
    }
    bool hasText(SettingsRow* row, const QString& text) const {
        for (auto* label : row->findChildren<StyledText*>())
            if (label->text() == text) return true;
        return false;
    }
    // Confirms the factory reset or delete sheet by typing `typed`.
    void type(const QString& typed) {
        // Waits for the confirmation itself, so it can follow the click on a row directly. It only
        // fills in the field; the caller still has to click the confirm button.
        ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
        ASSERT_TRUE(confirmation()->field());
        QTest::keyClicks(confirmation()->field()->editor(), typed);
        drainEvents();
    }
};

// One phone in one state, with what its three rows should offer: the flags say whether a row can
// be pressed, the lines what it says under its title.
struct RowCase {
    const char* id;
    QJsonObject fields;
    bool reset, factory, remove;
    const char* resetLine;
    const char* factoryLine;
    const char* deleteLine;
};

TEST_F(ResetAndDelete, RowsFollowOwnershipAndState) {
    // Has to come first: the last case opens ph-2001, a phone that belongs to someone else.
    shareOthersPhone();
    const char* notOwner = "Only the owner can reset this phone.";
    // The reset needs the phone online, the factory reset online or offline, and deleting is held
    // back only during setup. On a phone of another owner that reason replaces the one about state
    // for both resets, while deleting stays possible.
    const RowCase cases[] = {
        {"ph-1002", {{"state", "online"}}, true, true, true, "Clears app data. Apps and files stay.",
         "Erases everything and reinstalls Android.", "Ends the subscription and erases it for good."},
        {"ph-1002", {{"state", "reconnecting"}}, false, false, true, "Available while the phone is online.",
         "Available while the phone is online or off.", "Ends the subscription and erases it for good."},
        {"ph-1002", {{"state", "starting"}}, false, false, true, "Available while the phone is online.",
         "Available while the phone is online or off.", "Ends the subscription and erases it for good."},
        {"ph-1002", {{"state", "offline"}}, false, true, true, "Available while the phone is online.",
         "Erases everything and reinstalls Android.", "Ends the subscription and erases it for good."},
        {"ph-1002", {{"state", "provisioning"}, {"progress", 20}}, false, false, false, "Available while the phone is online.",
         "Available while the phone is online or off.", "Available once setup finishes."},
        {"ph-2001", {{"state", "online"}}, false, false, true, notOwner, notOwner, "Ends the subscription and erases it for good."},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.fields.value("state").toString().toStdString());
        phoneState(QString::fromLatin1(c.id), c.fields);
        // The group is opened again only when the phone changes. The five states of ph-1002
        // therefore pass through one open group, which shows that its rows follow the state while
        // they are on screen.
        if (!group() || group()->deviceId() != QLatin1String(c.id)) {
            if (group()) SidePanel::close(group());
            // Lets the old panel finish closing before the next one is opened over the same shell.
            drainEvents();
            openGroup(QString::fromLatin1(c.id));
        }
        drainEvents();
        const struct {
            const QString& title;
            bool enabled;
            const char* line;
        } rows[] = {{DangerGroup::resetTitle, c.reset, c.resetLine},
                    {DangerGroup::factoryTitle, c.factory, c.factoryLine},
                    {DangerGroup::deleteTitle, c.remove, c.deleteLine}};
        for (const auto& r : rows) {
            SCOPED_TRACE(r.title.toStdString());
            SettingsRow* shown = row(r.title);
            ASSERT_TRUE(shown);
            // A row that is not available has no press target at all, so its absence is what
            // "disabled" means here.
            EXPECT_EQ(shown->press() != nullptr, r.enabled);
            EXPECT_TRUE(hasText(shown, QString::fromLatin1(r.line)));
        }
    }
}

TEST_F(ResetAndDelete, TypingTheNameInAnyCaseEnablesTheFactoryReset) {
    openGroup(QStringLiteral("ph-1002"));   // offline: the factory reset is offered
    click(row(DangerGroup::factoryTitle)->press());
    ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
    EXPECT_TRUE(test::findNamed(*window, QStringLiteral("Factory reset Shop?")));
    EXPECT_FALSE(confirmation()->confirmButton()->isEnabled());
    // Case and surrounding spaces are ignored, so this matches "Shop".
    type(QStringLiteral("  sHOP "));
    EXPECT_TRUE(confirmation()->confirmButton()->isEnabled());
    // The field now holds "sHOP p" between its spaces, which no longer matches: the button follows
    // every edit and does not stay enabled after one match.
    QTest::keyClick(confirmation()->field()->editor(), Qt::Key_P);
    drainEvents();
    EXPECT_FALSE(confirmation()->confirmButton()->isEnabled());
}

TEST_F(ResetAndDelete, AResetIsToldByTheModeTheServiceStarted) {
    phoneState(QStringLiteral("ph-1002"), {{"state", "online"}});
    openGroup(QStringLiteral("ph-1002"));
    // The service answers "factory" to a request for a soft reset, so the two modes can be told
    // apart in the checks.
    standin().script("POST", "/v1/devices/ph-1002/reset", QJsonArray{QJsonObject{{"body", QJsonObject{{"mode", "factory"}}}}});
    click(row(DangerGroup::resetTitle)->press());
    ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
    EXPECT_TRUE(test::findNamed(*window, QStringLiteral("Reset Shop?")));
    answer(true);
    ASSERT_TRUE(waitUntil([&] { return toastText() == QLatin1String("Factory reset started on Shop"); }));
    const QJsonObject reset = standin().lastSent({}, QStringLiteral("/v1/devices/ph-1002/reset"));
    // The toast named the mode that was started; the request must still carry the one that was
    // asked for.
    EXPECT_EQ(reset["body"]["mode"].toString(), QStringLiteral("soft"));
}

TEST_F(ResetAndDelete, AResetRefusedAsDuplicateSaysWhatRuns) {
    phoneState(QStringLiteral("ph-1002"), {{"state", "online"}});
    openGroup(QStringLiteral("ph-1002"));
    // The service can refuse a reset that the row offered, because another operation may have
    // begun there. The user gets a sentence about it, not the error code.
    standin().script("POST", "/v1/devices/ph-1002/reset", QJsonArray{refusal(409, "operation_in_progress")});
    click(row(DangerGroup::resetTitle)->press());
    answer(true);
    ASSERT_TRUE(waitUntil([&] { return toastText() == QLatin1String("A reset or restart is already running on this phone"); }));
    auto* card = qobject_cast<ToastCard*>(Toast::current());
    // An error accent sets the refusal apart from the toast of a reset that started.
    EXPECT_EQ(card->accent(), ColorRef(&AppColors::error));
}

TEST_F(ResetAndDelete, ADeleteRefusedWhileSettingUpExplains) {
    openGroup(QStringLiteral("ph-1002"));
    // The phone is not setting up as far as the app knows, so its delete row can be pressed and
    // the refusal comes from the service.
    standin().script("DELETE", "/v1/devices/ph-1002", QJsonArray{refusal(409, "provisioning_in_progress")});
    click(row(DangerGroup::deleteTitle)->press());
    type(QStringLiteral("shop"));
    click(confirmation()->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return test::findNamed(*window, QStringLiteral("Setup is still running")) != nullptr; }));
    // Closes the explanation. The phone and the open group must both be left as they were, since
    // nothing was deleted.
    answer(true);
    EXPECT_TRUE(state.phones().deviceOrNull("ph-1002"));
    EXPECT_TRUE(group()->isVisible());
}

TEST_F(ResetAndDelete, ADeleteFromTheSidePanelReturnsToDevices) {
    showPage(QStringLiteral("ph-1002"));
    openMore();
    click(sheetRow(QStringLiteral("Reset & delete"))->press());
    ASSERT_TRUE(waitUntil([&] { return group() != nullptr; }));
    // Opened from the phone's own menu, the group sits in a screen that names the phone, and that
    // screen is inside a side panel, not pushed as a page.
    auto* zone = window->findChild<DangerZoneScreen*>();
    ASSERT_TRUE(zone);
    EXPECT_TRUE(test::findNamed(*zone, QStringLiteral("Shop · US-1002")));
    EXPECT_TRUE(SidePanel::of(zone));
    click(row(DangerGroup::deleteTitle)->press());
    type(QStringLiteral("Shop"));
    click(confirmation()->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return toastText() == QLatin1String("Shop deleted"); }));
    EXPECT_TRUE(waitUntil([&] { return group() == nullptr; }));
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    // Only the first page is left: the page of the deleted phone has gone from the pane along with
    // the panel.
    EXPECT_EQ(shell->pane()->depth(), 1);
    EXPECT_FALSE(state.phones().deviceOrNull("ph-1002"));
    // Exactly one request, so closing the panel and the page did not send the delete again.
    EXPECT_EQ(requests("DELETE", "/v1/devices/ph-1002"), 1);
}

TEST_F(ResetAndDelete, ADeleteFromThePanelReturnsTheNavigatorUnderItToItsFirstPage) {
    // A navigator of its own above the shell, with a first page and the phone's page.
    auto* frame = new Navigator(new QWidget);
    // The phone's page will sit in this navigator and not in the shell's pane, so a delete that
    // always went back in the pane would leave it standing.
    root->push(frame);
    drainEvents();
    page = new DeviceDetailScreen(QStringLiteral("ph-1002"));
    frame->push(page);
    drainEvents();
    openMore();
    click(sheetRow(QStringLiteral("Reset & delete"))->press());
    ASSERT_TRUE(waitUntil([&] { return group() != nullptr; }));
    click(row(DangerGroup::deleteTitle)->press());
    type(QStringLiteral("Shop"));
    click(confirmation()->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return toastText() == QLatin1String("Shop deleted"); }));
    EXPECT_TRUE(waitUntil([&] { return group() == nullptr; }));
    // Two pages were in the frame, the first one and the phone's. The delete has taken the second
    // away and kept the frame itself.
    EXPECT_EQ(frame->depth(), 1);
    EXPECT_TRUE(waitUntil([&] { return root->top() == frame; }));   // the panel has gone
    // pop() takes whatever is on top, so it has to wait until the panel has left; then it removes
    // the frame that this test pushed.
    root->pop();
    drainEvents();
}

}  // namespace
