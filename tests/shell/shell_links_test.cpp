// App links the shell follows, and the roads that open a phone, against the stand-in.

#include "shell_fixture.h"

#include "billing/subscription_screen.h"
#include "desktop/viewer_host.h"
#include "phones/device_detail_screen.h"
#include "shell/shell_tab.h"
#include "state/sharing_area.h"
#include "account/approve_sign_in_screen.h"
#include "viewer/device_stage.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/primary_button.h"
#include "widgets/shared_text.h"


#include <QJsonArray>

using namespace test;

namespace {

class ShellLinks : public ShellTest {
protected:
    // Waits until the shell has taken the link, which does not mean that its requests have been
    // answered: tests that expect a toast wait for it separately. A failed wait ends only this
    // helper, and the calling test goes on.
    void follow(AppLinkTarget target) {
        state.openLater(std::move(target));
        ASSERT_TRUE(waitUntil([&] { return !state.pendingLink(); }));
        drainEvents();
    }
    // Scripts a single refusal in the service's error form, with the code inside an "error"
    // object. The fixed message lets a test tell the service's own words from those the app
    // chooses by code.
    void scriptError(const QString& method, const QString& path, int status, const QString& code) {
        const QJsonObject body{{"error", QJsonObject{{"code", code}, {"message", "Refused by the service"}}}};
        standin().script(method, path, QJsonArray{QJsonObject{{"status", status}, {"body", body}}});
    }
    int requestsTo(const QString& method, const QString& path) { return standin().sentCount(method, path); }

    // The open confirmation sheet's confirm button.
    QWidget* confirmButton() {
        // Stays null if no visible sheet turns up in time, so callers assert on the result before
        // clicking. The visibility check passes over a sheet that is closed but not yet deleted.
        QWidget* found = nullptr;
        waitUntil([&] {
            auto* sheet = window->findChild<ConfirmationSheet*>();
            found = sheet && sheet->isVisible() ? sheet->confirmButton() : nullptr;
            return found != nullptr;
        });
        return found;
    }
    // The pane's first page holds the sections and does not count as opened: at depth 1 this gives
    // null, at depth 2 the page on top.
    QWidget* paneTop() const { return shell->pane()->depth() > 1 ? shell->pane()->top() : nullptr; }
};

// Phones put into a state before the session loads them.
class ShellOpening : public ShellLinks {
protected:
    // The id is added to a copy of the change, so a caller names the phone once and lists only the
    // fields that differ.
    void phoneState(const char* id, const QJsonObject& change) {
        QJsonObject body = change;
        body.insert("id", id);
        standin().control("phone_state", body);
    }
    // Window support is a static switch that outlives the shell, so it is turned back on here for
    // the tests that follow, even when this one never touched it.
    void TearDown() override {
        ViewerHost::setWindowsSupported(true);
        ShellLinks::TearDown();
    }
};

}  // namespace

TEST_F(ShellLinks, ADevicesLinkSetsTheSearchAndOpensTheGroup) {
    signIn();
    open(ShellTab::store);
    follow(SectionLink{"devices", {{"q", "pixel"}, {"group", "g1"}}});
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    EXPECT_EQ(shell->listView().query(), "pixel");
    // Opening a group is not the same as filtering by one: the link sets openGroupId() and leaves
    // the list's group filter empty.
    EXPECT_EQ(shell->listView().group(), std::nullopt);
    EXPECT_EQ(shell->search().text(), "pixel");   // the search fields follow
    EXPECT_EQ(shell->openGroupId(), "g1");
}

TEST_F(ShellLinks, SectionNamesAreMatchedAsGivenAndOnlyDevicesReadsTheQuery) {
    signIn();
    open(ShellTab::store);
    // With a capital D the name matches no section, so the link is used up without moving the tab
    // or filling the search.
    follow(SectionLink{"Devices", {{"q", "pixel"}}});
    EXPECT_EQ(shell->tab(), ShellTab::store);
    EXPECT_EQ(shell->search().text(), "");
    follow(SectionLink{"learn", {{"q", "pixel"}}});
    EXPECT_EQ(shell->tab(), ShellTab::learn);
    EXPECT_EQ(shell->listView().query(), "");
}

TEST_F(ShellLinks, ALinkThatArrivesBeforeSignInWaitsForTheSignedInShell) {
    open();
    state.openLater(SectionLink{"learn", {}});
    drainEvents();
    // The drain gives the shell every chance to take the link, which must still be waiting because
    // nobody is signed in.
    EXPECT_TRUE(state.pendingLink());
    signIn();
    ASSERT_TRUE(waitUntil([&] { return shell->tab() == ShellTab::learn; }));
}

TEST_F(ShellLinks, ALinkKeptForLaterReachesTheSignedInShellWithoutAnyOtherChange) {
    signIn();
    open();
    // Nothing else changes after this call, so the shell has to react to the pending link itself
    // and not to some later update.
    state.setPendingLink(SectionLink{"learn", {}});
    ASSERT_TRUE(waitUntil([&] { return shell->tab() == ShellTab::learn; }));
    EXPECT_FALSE(state.pendingLink());
}

TEST_F(ShellLinks, ASettingsLinkToAHiddenSectionOpensTheProfile) {
    signIn();
    open();
    follow(SettingsLink{"developer"});
    EXPECT_NE(named("Personal details"), nullptr);   // the profile page, shown as a page of its own
    // The profile lies on the root navigator over the shell, so it is popped there before the
    // second link can be followed.
    root->pop();
    drainEvents();   // the first link is followed once its dialog closed
    follow(SettingsLink{"privacy"});
    EXPECT_NE(named("Privacy"), nullptr);   // the privacy page
    EXPECT_EQ(named("Settings: Privacy"), nullptr);
}

TEST_F(ShellLinks, APhoneOfAnotherAccountGivesAToastAndDevices) {
    signIn();
    open(ShellTab::learn);
    follow(PhoneLink{"ph-2001"});
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), "That phone isn't on this account");
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    EXPECT_EQ(paneTop(), nullptr);
}

TEST_F(ShellLinks, AnUnloadedTransferIsLoadedOnceMoreBeforeItIsRefused) {
    signIn();
    open(ShellTab::store);
    // Fixes the starting count at 1. Without this wait the session's own load could come later and
    // be mistaken for the one the link causes.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("GET", "/v1/transfers") == 1; }));   // the session's own load
    follow(TransferActionLink{"tr-ph-2001", true});
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), "That offer isn't open for this account");
    // One load by the session and one by the link make 2. The offer is still missing after that,
    // so no accept request is sent.
    EXPECT_EQ(requestsTo("GET", "/v1/transfers"), 2);
    EXPECT_EQ(requestsTo("POST", "/v1/transfers/tr-ph-2001/accept"), 0);
    EXPECT_EQ(shell->tab(), ShellTab::devices);
}

TEST_F(ShellLinks, AnAcceptedOfferSaysThePhoneIsYoursOrGivesItsNoteAndThePhoneOpens) {
    struct Case {
        const char* phone;
        const char* owner;
        const char* note;
        const char* toast;
    };
    // An offer without a note gets a sentence built from the phone's name, while a note is shown
    // word for word in its place.
    const Case cases[] = {
        {"ph-2001", "other@orvane.example", "", "Someone else's is yours"},
        {"ph-3002", "fleet@orvane.example", "Kiosk is yours, with its files", "Kiosk is yours, with its files"},
    };
    signIn();
    open(ShellTab::store);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phone);
        // The last round's toast is cleared so that it cannot satisfy this round's wait.
        Toast::dismiss();
        standin().control("offer", QJsonObject{{"id", c.phone}, {"to", "demo@orvane.example"}, {"note", c.note}});
        state.openLater(TransferActionLink{QStringLiteral("tr-") + c.phone, true});
        QWidget* take = confirmButton();
        ASSERT_NE(take, nullptr);
        QTest::mouseClick(take, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return toastText() == c.toast; }));
        // Frame-less: the phone opens in the pane.
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<DeviceStage*>(paneTop()); }));
        EXPECT_EQ(shell->shownPhone(), c.phone);
        // An accepted transfer makes the account the owner, so the phone must not be marked as
        // shared by someone else.
        EXPECT_FALSE(state.phones().device(c.phone).sharedFrom.has_value());
        // Without going back to the first page, the stage from this round would still be on top
        // and would satisfy the next round's wait at once.
        shell->pane()->popToFirst();
        drainEvents();
    }
}

TEST_F(ShellLinks, DecliningAShareAsksFirstThenSaysDeclined) {
    signIn();
    open(ShellTab::learn);
    const QString id = standin().control("invite", QJsonObject{{"id", "ph-2001"}, {"with", "demo@orvane.example"}})["share_id"].toString();
    const QString path = QStringLiteral("/v1/shares/%1/decline").arg(id);
    state.openLater(ShareActionLink{id, false});
    QWidget* decline = confirmButton();
    ASSERT_NE(decline, nullptr);
    EXPECT_NE(named("Decline this share?"), nullptr);
    // The sheet is already open here, so a count of 0 shows that nothing is sent until the button
    // is pressed.
    EXPECT_EQ(requestsTo("POST", path), 0);
    QTest::mouseClick(decline, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return toastText() == "Declined"; }));
    EXPECT_EQ(requestsTo("POST", path), 1);
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    ASSERT_EQ(state.sharing().invitations().size(), 1);   // read again after the answer
    EXPECT_EQ(state.sharing().invitations().first().status, ShareStatus::declined);
    // A declined invitation stays in the full list with its new status and drops out of the
    // pending ones.
    EXPECT_TRUE(state.sharing().pendingInvitations().isEmpty());
}

TEST_F(ShellLinks, RefusedAnswersAreWordedByTheirCode) {
    struct Case {
        QString id;
        int status;
        const char* code;
        const char* toast;
    };
    signIn();
    // An invitation the account holds names its owner; one it does not know of cannot.
    const QString held = standin().control("invite", QJsonObject{{"id", "ph-2001"}, {"with", "demo@orvane.example"}})["share_id"].toString();
    // Loads the invitation into the account's list, which is where the owner's name in the toast
    // comes from.
    run(state.sharing().loadInvitations());
    // The code picks the wording, and the two expiry codes share one. With invite_expired, sh-6
    // says "the owner" because the account holds no such invitation, while the held one says
    // "Other". A code without wording of its own, such as conflict, shows the service's message.
    const Case cases[] = {
        {"sh-1", 403, "forbidden", "That invitation isn't for this account"},
        {"sh-unknown", 0, "", "That invitation isn't for this account"},   // the stand-in's own 404
        {"sh-3", 410, "share_expired", "This invite has expired. Ask the owner to share again"},
        {"sh-6", 410, "invite_expired", "This invite has expired. Ask the owner to share again"},
        {held, 410, "invite_expired", "This invite has expired. Ask Other to share again"},
        {"sh-4", 409, "share_not_pending", "This invite was already answered"},
        {"sh-5", 409, "conflict", "Refused by the service"},
    };
    open(ShellTab::learn);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        Toast::dismiss();
        // The previous link ended at Devices, so each round goes back to Learn to make the check
        // on the tab mean something.
        shell->select(ShellTab::learn);
        if (c.status) scriptError("POST", QStringLiteral("/v1/shares/%1/accept").arg(c.id), c.status, c.code);
        follow(ShareActionLink{c.id, true});
        ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(shell->tab(), ShellTab::devices);
    }
}

// A link to an invitation the account's list does not hold yet (read before the invitation
// came) reads the list first, so that its expiry still asks the owner by name.
TEST_F(ShellLinks, AnExpiredInviteNotYetReadStillAsksItsOwnerByName) {
    signIn();
    open(ShellTab::learn);
    const QString id = standin().control("invite", QJsonObject{{"id", "ph-2001"}, {"with", "demo@orvane.example"}})["share_id"].toString();
    const auto held = [&] {
        const auto& listed = state.sharing().invitations();
        return std::any_of(listed.begin(), listed.end(), [&](const ShareInvitation& known) { return known.id == id; });
    };
    // The invitation was made after sign-in and the list has not been read since. If it were
    // already held, the test would not show that the link reads it.
    ASSERT_FALSE(held());
    scriptError("POST", QStringLiteral("/v1/shares/%1/accept").arg(id), 410, "invite_expired");
    follow(ShareActionLink{id, true});
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), "This invite has expired. Ask Other to share again");
    // The list now holds the invitation, so the link itself had it read before wording the
    // refusal.
    EXPECT_TRUE(held());
}

TEST_F(ShellOpening, APhoneStillBeingSetUpOnlySaysSo) {
    phoneState("ph-1002", {{"state", "provisioning"}, {"progress", 40}});
    signIn();
    open();
    // Taken before the opening, to show afterwards that the phone's last use did not move.
    const qint64 recentUse = state.phones().deviceOrNull("ph-1002")->recentUse;
    shell->openDevice(*state.phones().deviceOrNull("ph-1002"));
    drainEvents();
    EXPECT_EQ(toastText(), "Your phone is still being set up. It opens when it's ready.");
    EXPECT_EQ(paneTop(), nullptr);
    // Opening stopped there: the phone was not even counted as used.
    EXPECT_EQ(state.phones().deviceOrNull("ph-1002")->recentUse, recentUse);
}

TEST_F(ShellOpening, PhonesThatCannotStreamShowTheirPageInThePane) {
    phoneState("ph-1002", {{"state", "maintenance"}});
    phoneState("ph-1003", {{"state", "expired"}});
    standin().control("share", QJsonObject{{"id", "ph-2001"}, {"with", "demo@orvane.example"}});
    phoneState("ph-2001", {{"state", "expired"}});
    signIn();
    // signIn() waits only for ph-1001, so the phone shared from another account is awaited on its
    // own before it is dereferenced.
    ASSERT_TRUE(waitUntil([&] { return state.phones().deviceOrNull("ph-2001"); }));
    open();
    struct Case {
        const char* id;
        bool detail;
    };
    // Under maintenance the phone's own page opens. An expired phone leads to its subscription if
    // the account owns it, as with ph-1003, but to the phone's page if it is only shared, as with
    // ph-2001.
    for (const Case c : {Case{"ph-1002", true}, Case{"ph-1003", false}, Case{"ph-2001", true}}) {
        SCOPED_TRACE(c.id);
        shell->openDevice(*state.phones().deviceOrNull(c.id));
        drainEvents();
        QWidget* page = paneTop();
        if (c.detail) {
            ASSERT_NE(dynamic_cast<DeviceDetailScreen*>(page), nullptr);
            EXPECT_EQ(static_cast<DeviceDetailScreen*>(page)->phoneId(), c.id);
        } else {
            ASSERT_NE(dynamic_cast<SubscriptionScreen*>(page), nullptr);
        }
        EXPECT_EQ(shell->shownPhone(), c.id);
        EXPECT_TRUE(WindowFrame::actions()->canGoBack);
    }
    // Popping the page forgets the phone shown.
    key(Qt::Key_W, Qt::ControlModifier);
    // One Ctrl+W is enough although three phones were opened in turn: no earlier phone may come
    // back as the one shown.
    EXPECT_EQ(shell->shownPhone(), std::nullopt);
}

TEST_F(ShellLinks, ASignInRequestLinkPushesTheApprovalForThatRequest) {
    signIn();
    open();
    follow(SignInRequestLink{"req_1"});
    // The approval is looked for on the root navigator, since it covers the whole shell and not
    // just the pane.
    auto* page = qobject_cast<ApproveSignInScreen*>(root->top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->requestId(), "req_1");
    EXPECT_TRUE(named("Sign in on a computer"));
}

// An invitation kept from before sign-in is taken once the shell has drawn its first frame.
TEST_F(ShellOpening, AnInvitationKeptFromBeforeSignInIsTakenAfterTheFirstFrame) {
    signIn();
    // The token is in place before the shell exists, so the shell has to look for it on its own
    // when it starts.
    state.setPendingInviteToken("inv-kept");
    open();
    drainEvents();
    EXPECT_EQ(state.pendingInviteToken(), std::nullopt);
}

// Devices chosen again over a phone's page closes the page; the open group stays.
TEST_F(ShellOpening, DevicesAgainOverAPhonesPageKeepsTheGroup) {
    phoneState("ph-1002", {{"state", "maintenance"}});
    signIn();
    open();
    shell->openGroup("g1");
    drainEvents();
    shell->openDevice(*state.phones().deviceOrNull("ph-1002"));
    drainEvents();
    // Makes sure the page really is over the open group. Otherwise the next select() would count
    // as the second choice of Devices and close the group.
    ASSERT_EQ(shell->shownPhone(), "ph-1002");
    shell->select(ShellTab::devices);
    drainEvents();
    EXPECT_EQ(shell->shownPhone(), std::nullopt);
    EXPECT_EQ(paneTop(), nullptr);
    EXPECT_EQ(shell->openGroupId(), "g1");
    // Once no page is over it, Devices again shows all phones.
    shell->select(ShellTab::devices);
    // The same call now has no page to close, so it leaves the group instead. Each choice of
    // Devices undoes one level.
    EXPECT_EQ(shell->openGroupId(), std::nullopt);
}

TEST_F(ShellOpening, APhoneWithoutARecordOpensTheStageEvenWithWindows) {
    signIn();
    open();
    // Windows are turned on only after the shell is open, and the fixture's TearDown turns them
    // off again. Even so, a phone without a record goes to the pane and not to a window.
    WindowFrame::setEnabled(true);
    run(shell->openPhone("ph-9999"));
    drainEvents();
    auto* stage = qobject_cast<DeviceStage*>(paneTop());
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->phoneId(), "ph-9999");
    EXPECT_EQ(shell->shownPhone(), "ph-9999");
}

TEST_F(ShellOpening, ARefusedWindowNamesThePhone) {
    signIn();
    open();
    WindowFrame::setEnabled(true);
    ViewerHost::setWindowsSupported(false);
    shell->openDevice(*state.phones().deviceOrNull("ph-1001"));
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
    // Only the way through a window says this: the phone was known and windows were on.
    EXPECT_EQ(toastText(), "Couldn't open a window for Work phone. Try again");
    // The refusal ends the opening: the phone does not fall back to the pane.
    EXPECT_EQ(paneTop(), nullptr);
}

TEST_F(ShellOpening, APhoneWindowsFailureIsToldWithThePhonesName) {
    signIn();
    open();
    // The open shell has to have set this handler. The assertion stops the test before an empty
    // one is called.
    ASSERT_TRUE(ViewerHost::instance().onFailure);
    // Calling the handler directly stands for a failing window, so no real one is needed. The
    // toast appears within the call, which is why it is read without waiting.
    ViewerHost::instance().onFailure("ph-1001", "The phone didn't answer");
    EXPECT_EQ(toastText(), "Work phone: The phone didn't answer");
    // An id the account does not hold has no name to show, so the toast falls back to "That
    // phone". It also replaces the toast before it.
    ViewerHost::instance().onFailure("ph-0000", "Gone");
    EXPECT_EQ(toastText(), "That phone: Gone");
}
