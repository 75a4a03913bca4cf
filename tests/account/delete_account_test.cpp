/*
 * Tests deleting an account from the page's wording to the arrival at the entry screen. A first
 * sheet demands the account's address, and a second one asks for a password, a code or both where
 * the account or the service requires it. The tests follow the DELETE requests recorded by the
 * test service to tell what was sent and when. Helpers act on the page last opened, so a test
 * signs in and opens the page before anything else.
 */
#include "account/delete_account_screen.h"

#include "security_fixture.h"

#include "account/security_sheets.h"
#include "signin/entry_screen.h"
#include "state/phones_area.h"
#include "state/wallet_area.h"
#include "widgets/destructive_button.h"
#include "widgets/fact_line.h"
#include "widgets/styled_text.h"

using namespace test;

namespace {

// Adds the steps shared by the deletion tests to SecurityTest: opening the page for an account,
// reading its lines and getting through the first sheet.
class DeletionPage : public SecurityTest {
protected:
    // Signs in before the page is built, so that the page starts with that account's state. A
    // later call replaces the screen the other helpers use.
    DeleteAccountScreen* open(const QString& email) {
        signInAs(email);
        screen = new DeleteAccountScreen;
        navigator->push(screen);
        drainEvents();
        return screen;
    }
    // Needs the whole text to match and the widget to be visible, so a line that exists but is
    // hidden doesn't count.
    bool shows(const QString& text) const {
        for (StyledText* shown : screen->findChildren<StyledText*>())
            if (shown->isVisible() && shown->text() == text) return true;
        return false;
    }
    // The first sheet, its typed confirmation filled in with `typed`.
    ConfirmationSheet* confirmationWith(const QString& typed) {
        // Goes through the page's own delete button. The result is null if no sheet opens, which
        // callers have to check before touching its field.
        screen->deleteButton()->activate();
        auto* sheet = openSheet<ConfirmationSheet>();
        if (!sheet) return nullptr;
        type(sheet->field(), typed);
        return sheet;
    }
    // Reaching the entry screen is the sign that a deletion went through, so tests wait for it
    // before they look at requests or toasts.
    bool leftForTheEntry() { return waitUntil([&] { return qobject_cast<EntryScreen*>(navigator->top()) != nullptr; }, promptPatience); }
    // Takes the address from the signed-in account, so it works for whichever one was opened. A
    // failed ASSERT leaves only this helper and not the test that called it, so tests go on to
    // assert the next sheet or the entry screen themselves.
    void confirmTyped() {
        ConfirmationSheet* sheet = confirmationWith(state.accounts().accountEmail());
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->confirmButton()->isEnabled());
        sheet->confirmButton()->activate();
    }

    // Null until open has run, and every helper that reads the page depends on it.
    DeleteAccountScreen* screen = nullptr;
};

}  // namespace

// Checks the static wording without a window or an account. Counts of 0, 1 and more each have
// their own sentence.
TEST(DeletionWording, PhonesBalanceAndTheLastToast) {
    EXPECT_EQ(DeleteAccountScreen::phonesLine(0),
              QStringLiteral("Any cloud phone on the account is torn down and its storage erased, with no copy kept."));
    EXPECT_EQ(DeleteAccountScreen::phonesLine(1), QStringLiteral("Your cloud phone is torn down and its storage erased. No copy is "
                                                                 "kept, unlike a subscription that simply runs out."));
    EXPECT_EQ(DeleteAccountScreen::phonesLine(3), QStringLiteral("All 3 of your cloud phones are torn down and their storage erased. "
                                                                 "No copy is kept, unlike a subscription that simply runs out."));
    struct Balance {
        qint64 cents;
        const char* line;
    };
    // Amounts are in cents, so 1250 reads $12.50. Zero and a negative balance share the general
    // sentence, as there is nothing to spend first.
    const Balance balances[] = {
        {0, "Any balance on the account is zeroed and cannot be paid out."},
        {-300, "Any balance on the account is zeroed and cannot be paid out."},
        {1250, "Your $12.50 balance is zeroed. It cannot be paid out, so spend it first if you want it."},
    };
    for (const Balance& b : balances) {
        SCOPED_TRACE(b.cents);
        EXPECT_EQ(DeleteAccountScreen::balanceLine(b.cents), QString::fromUtf8(b.line));
    }
    EXPECT_EQ(DeleteAccountScreen::deletedToast(0), QStringLiteral("Your account has been deleted"));
    EXPECT_EQ(DeleteAccountScreen::deletedToast(1), QStringLiteral("Account deleted. Your cloud phone is being erased"));
    EXPECT_EQ(DeleteAccountScreen::deletedToast(3), QStringLiteral("Account deleted. 3 cloud phones are being erased"));
}

// Opens the page for two accounts in turn: one without phones or balance, then one with a phone
// and $12.50.
TEST_F(DeletionPage, TheLinesFollowThePhonesAndTheBalance) {
    open(unverifiedEmail);
    ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded(); }, promptPatience));
    drainEvents();
    EXPECT_TRUE(shows(DeleteAccountScreen::phonesLine(0)));
    EXPECT_TRUE(shows(DeleteAccountScreen::balanceLine(0)));
    EXPECT_EQ(screen->findChildren<FactLine*>().size(), 7);

    // The first account has to be signed out and its page popped before open signs in the second
    // one.
    run(state.signOutApp());
    navigator->pop();
    open(securityEmail);
    // Waiting for the loaded flag alone isn't enough, since it also held for the account above
    // with no phones. The singular line needs the phone itself in the list.
    ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded() && !state.phones().devices().isEmpty(); }, promptPatience));
    // The wallet is loaded while the page is already open, so the balance line has to follow the
    // state and not just the value at opening.
    run(state.wallet().loadWallet());
    drainEvents();
    EXPECT_TRUE(shows(DeleteAccountScreen::phonesLine(1)));
    EXPECT_TRUE(shows(QStringLiteral("Your $12.50 balance is zeroed. It cannot be paid out, so spend it first if you want it.")));
}

TEST_F(DeletionPage, TheFirstSheetWaitsForTheAddressTyped) {
    open(securityEmail);
    struct Case {
        const char* typed;
        bool enabled;
    };
    // Part of the address keeps the button disabled, while letter case and surrounding spaces are
    // ignored. The rows run on one sheet, so the button must also become enabled after having been
    // disabled.
    const Case cases[] = {
        {"", false},
        {"security@orvane", false},
        {"  SECURITY@Orvane.Example  ", true},
        {"security@orvane.example", true},
    };
    ConfirmationSheet* sheet = confirmationWith(QString());
    ASSERT_NE(sheet, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(sheet->field(), QString::fromUtf8(c.typed));
        EXPECT_EQ(sheet->confirmButton()->isEnabled(), c.enabled);
    }
    // Closes the sheet with a matching address still typed in. Enabling the button must not have
    // sent anything, and the session must remain.
    closeSheet();
    drainEvents();
    EXPECT_TRUE(requestsOf("DELETE", "/v1/account").isEmpty());
    EXPECT_TRUE(state.signedIn());
}

TEST_F(DeletionPage, AGoogleOnlyAccountGoesRightAfterTheTypedConfirmation) {
    open(googleEmail);
    confirmTyped();
    ASSERT_TRUE(leftForTheEntry());
    // This account is not asked for its identity again: the typed address leads straight to a
    // single DELETE without a body.
    EXPECT_EQ(window.findChild<ConfirmIdentitySheet*>(), nullptr);
    const QJsonArray deleted = requestsOf("DELETE", "/v1/account");
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_FALSE(deleted.first().toObject().contains("body"));
    ASSERT_TRUE(toastSays(QStringLiteral("Your account has been deleted")));
    EXPECT_FALSE(state.signedIn());
}

TEST_F(DeletionPage, AGoogleOnlyAccountAskedForACodeGetsTheSheetWithTheCodeOnly) {
    // Only the first DELETE is scripted to be refused. The second, sent with the code, gets the
    // test service's ordinary answer.
    standin().script("DELETE", "/v1/account", QJsonArray{refusedWith(403, "twofactor_required", "Enter your code")});
    open(googleEmail);
    confirmTyped();
    auto* sheet = openSheet<ConfirmIdentitySheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->asksCode());
    EXPECT_TRUE(sheet->codeField()->isVisible());
    // The sheet may leave the password field out or merely hide it, and either is accepted.
    EXPECT_TRUE(sheet->passwordField() == nullptr || !sheet->passwordField()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return sheet->codeField()->editor()->hasFocus(); }, promptPatience));
    // The page must have its usual label back while the sheet is open, and the refusal must not
    // have ended the session.
    EXPECT_EQ(screen->deleteButton()->label(), QStringLiteral("Delete my account"));
    EXPECT_TRUE(state.signedIn());

    type(sheet->codeField(), seedCode);
    QTest::keyClick(sheet->codeField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(leftForTheEntry());
    const QJsonArray deleted = requestsOf("DELETE", "/v1/account");
    // One is the refused attempt and the other its repeat, whose body carries the code and no
    // password entry.
    ASSERT_EQ(deleted.size(), 2);
    EXPECT_EQ(deleted.last()["body"].toObject().keys(), QStringList{"code"});
}

// Scripts the count the service reports after deletion. With no value the field is left out of the
// answer altogether, and the toast must read as it does for zero.
TEST_F(DeletionPage, TheLastToastCountsThePhonesBeingErased) {
    struct Case {
        std::optional<int> erasing;
        const char* toast;
    };
    const Case cases[] = {
        {std::nullopt, "Your account has been deleted"},
        {1, "Account deleted. Your cloud phone is being erased"},
        {3, "Account deleted. 3 cloud phones are being erased"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast);
        QJsonObject answer{{"deleted", true}};
        if (c.erasing) answer.insert("devices_deleting", *c.erasing);
        standin().script("DELETE", "/v1/account", QJsonArray{QJsonObject{{"status", 200}, {"body", answer}}});
        // Signs in again in each round, because the round before ended at the entry screen.
        open(googleEmail);
        confirmTyped();
        ASSERT_TRUE(leftForTheEntry());
        ASSERT_TRUE(toastSays(QString::fromUtf8(c.toast)));
        // Clears the toast so that the next round can't be satisfied by an old one.
        Toast::dismiss();
    }
}

// Walks one sheet through a wrong password, the right password and then a code request. The code
// field starts hidden, appears only when a code is wanted, and must not cost the user the password
// already typed.
TEST_F(DeletionPage, ACodeAskedForJoinsTheSameSheetWithThePasswordKept) {
    open(mailCodesEmail);
    confirmTyped();
    auto* sheet = openSheet<ConfirmIdentitySheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->passwordField(), nullptr);
    EXPECT_FALSE(sheet->codeField()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return sheet->passwordField()->editor()->hasFocus(); }, promptPatience));

    type(sheet->passwordField(), QStringLiteral("not-the-password"));
    QTest::keyClick(sheet->passwordField()->editor(), Qt::Key_Return);   // no code asked yet: Enter sends
    ASSERT_TRUE(waitUntil([&] { return !errorOf(sheet->passwordField()).isEmpty(); }, promptPatience));
    EXPECT_EQ(errorOf(sheet->passwordField()), QStringLiteral("That isn't your password"));

    type(sheet->passwordField(), seedPassword);
    click(sheet->submitButton());
    ASSERT_TRUE(waitUntil([&] { return sheet->asksCode() && sheet->codeField()->isVisible(); }, promptPatience));
    EXPECT_EQ(errorOf(sheet->codeField()), QStringLiteral("Enter the code from your authenticator app"));
    EXPECT_EQ(sheet->passwordField()->text(), seedPassword);
    EXPECT_TRUE(waitUntil([&] { return sheet->codeField()->editor()->hasFocus(); }, promptPatience));
    EXPECT_TRUE(state.signedIn());

    // Now Enter in the password field waits for the code.
    const int sent = int(requestsOf("DELETE", "/v1/account").size());
    // The number sent so far is noted just before this key press, since earlier attempts are
    // already in the log. Only the difference shows whether Enter sent another.
    QTest::keyClick(sheet->passwordField()->editor(), Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(requestsOf("DELETE", "/v1/account").size(), sent);
    type(sheet->codeField(), seedCode);
    QTest::keyClick(sheet->codeField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(leftForTheEntry());
    ASSERT_TRUE(toastSays(QStringLiteral("Your account has been deleted")));
    // QJsonObject keeps its keys sorted, so "code" comes before "password" whatever order they
    // were inserted in.
    EXPECT_EQ(requestsOf("DELETE", "/v1/account").last()["body"].toObject().keys(), (QStringList{"code", "password"}));
}

TEST_F(DeletionPage, AnAuthenticatorAccountIsAskedForBothAtOnce) {
    open(securityEmail);
    confirmTyped();
    auto* sheet = openSheet<ConfirmIdentitySheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->codeField()->isVisible());
    type(sheet->passwordField(), seedPassword);
    // Five digits where six are needed. The sheet must report this itself, as the empty request
    // list below shows that nothing reached the service.
    type(sheet->codeField(), QStringLiteral("12345"));
    click(sheet->submitButton());
    EXPECT_EQ(errorOf(sheet->codeField()), QStringLiteral("Enter the 6-digit code"));
    EXPECT_TRUE(requestsOf("DELETE", "/v1/account").isEmpty());
    // Dismissed: nothing happens.
    closeSheet();
    // Dismissing the sheet has to lead back to the same page, with no toast, the session intact
    // and the button ready for another try.
    EXPECT_TRUE(waitUntil([&] { return navigator->top() == screen; }, promptPatience));
    EXPECT_EQ(toast(), QString());
    EXPECT_TRUE(state.signedIn());
    EXPECT_EQ(screen->deleteButton()->label(), QStringLiteral("Delete my account"));
}
