#include "account/security_screen.h"

#include "security_fixture.h"

#include "account/account_page.h"
#include "account/security_sheets.h"
#include "signin/two_factor_code_sheet.h"
#include "signin/two_factor_setup_sheet.h"
#include "widgets/app_switch.h"
#include "widgets/code_input.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"

#include <algorithm>

using namespace test;

namespace {

// Fixture for tests that need the page itself. The helpers work on `screen`, so open() has to run,
// or the test has to assign `screen` itself, before any of them is called.
class SecurityPage : public SecurityTest {
protected:
    // Signs in, pushes the page and returns once its passkey list has finished loading, whether
    // that load succeeded or was refused. The wait uses EXPECT_TRUE because gtest's ASSERT macros
    // need a void function; a timeout is recorded as a failure, but the test still goes on with
    // the returned page.
    SecurityScreen* open(const QString& email, std::optional<PendingPrompt> resume = std::nullopt) {
        signInAs(email);
        screen = new SecurityScreen(std::move(resume));
        navigator->push(screen);
        drainEvents();
        EXPECT_TRUE(waitUntil([&] { return !screen->passkeysLoading(); }, promptPatience));
        drainEvents();
        return screen;
    }
    // Goes through the row a user would press, found by its accessible name, so renaming that row
    // breaks each test that changes a password. Callers check the result for null before they use
    // it.
    ChangePasswordSheet* passwordSheet() {
        click(accessibleNamed(screen, QStringLiteral("Change password")));
        return openSheet<ChangePasswordSheet>();
    }
    // Collects the texts of the passkey rows. Despite the name, the list holds every StyledText
    // inside a row, status lines included, so one passkey can add the same word twice.
    QStringList passkeyTitles() const {
        QStringList titles;
        for (SettingsRow* row : screen->findChildren<SettingsRow*>()) {
            // A text button inside the row is what tells a passkey from the page's other settings
            // rows; hidden rows are still found by findChildren and have to be skipped.
            if (!row->isVisible() || !row->findChild<AppTextButton*>()) continue;
            for (StyledText* text : row->findChildren<StyledText*>()) titles << text->text();
        }
        return titles;
    }
    // Whether the page shows `text` as one of its texts.
    bool shows(const QString& text) const {
        // The whole text must match, so looking for "2" is not satisfied by a longer line that
        // contains it. Hidden widgets are still children and are filtered out.
        for (StyledText* shown : screen->findChildren<StyledText*>())
            if (shown->isVisible() && shown->text() == text) return true;
        return false;
    }
    // Presses the add row and lets the first events run; the request may still be under way on
    // return. A failed ASSERT_NE leaves this helper but not the calling test, which then fails at
    // its own next check.
    void addPasskey() {
        ASSERT_NE(screen->addPasskeyRow(), nullptr);
        screen->addPasskeyRow()->press()->activate();
        drainEvents();
    }

    // The page under test. Some tests replace it with a page they build themselves, and after
    // navigator->pop() it must be assigned again before it is used.
    SecurityScreen* screen = nullptr;
};

}  // namespace

// Calls the static refusal() on plain strings, so no page, sign-in or service is involved. An
// empty result means the three entries may be sent.
TEST(ChangePasswordRules, CountUtf16UnitsAndRefuseBeforeSending) {
    const QString current = QStringLiteral("demo-password");
    struct Case {
        const char* trace;
        QString current;
        QString next;
        QString again;
        // Whether the error belongs under the current-password field; compared just for the cases
        // that expect an error.
        bool underCurrent;
        const char* error;   // null: it passes
    };
    // This character lies outside the basic plane and takes a surrogate pair in a QString, so four
    // of them make 4 x 2 = 8 units and meet the minimum of 8.
    const QString emoji = QStringLiteral("\U0001F600");
    // Lengths 7 and 201 sit just outside the accepted range, 8 and 200 on its edges. "same" uses a
    // 13-character password, so the length rule cannot be what refuses it. In "blanks count" the
    // current password is a single space: if it were trimmed it would be empty and be refused as
    // missing.
    const Case cases[] = {
        {"no current", QString(), QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh"), true, "Enter your current password"},
        {"7", current, QString(7, u'a'), QString(7, u'a'), false, "At least 8 characters"},
        {"8", current, QString(8, u'a'), QString(8, u'a'), false, nullptr},
        {"4 emoji are 8 units", current, emoji.repeated(4), emoji.repeated(4), false, nullptr},
        {"200", current, QString(200, u'a'), QString(200, u'a'), false, nullptr},
        {"201", current, QString(201, u'a'), QString(201, u'a'), false, "200 characters or fewer"},
        {"same", current, current, current, false, "Choose a password you haven't used here"},
        {"repeat differs", current, QStringLiteral("abcdefgh"), QStringLiteral("abcdefgi"), false, "The two new passwords don't match"},
        {"blanks count", QStringLiteral(" "), QStringLiteral("abcdefgh "), QStringLiteral("abcdefgh "), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        const auto refused = ChangePasswordSheet::refusal(c.current, c.next, c.again);
        if (!c.error) {
            EXPECT_FALSE(refused);
            // A passing case has no refusal to look into, and c.error is null, so the comparisons
            // below must be skipped.
            continue;
        }
        // Must be an ASSERT, since the next lines dereference the optional. In this loop it ends
        // the whole test, not just the one case.
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->text, QString::fromUtf8(c.error));
        EXPECT_EQ(refused->underCurrent, c.underCurrent);
    }
}

// Walks one sheet through four attempts: refused before sending, refused for the wrong current
// password, refused as too easy to guess, and accepted. Each step relies on what the one before
// left in the fields.
TEST_F(SecurityPage, ThePasswordSheetPutsEachRefusalUnderItsField) {
    open(demoEmail);
    ChangePasswordSheet* sheet = passwordSheet();
    ASSERT_NE(sheet, nullptr);
    // Focus arrives some time after the sheet opens, so it is polled.
    EXPECT_TRUE(waitUntil([&] { return sheet->currentField()->editor()->hasFocus(); }, promptPatience));
    // The current password is left empty on purpose, while both new entries are valid and equal;
    // the missing one is then the sole reason to refuse.
    type(sheet->newField(), QStringLiteral("brand-new-pass"));
    type(sheet->againField(), QStringLiteral("brand-new-pass"));
    // Enter in the last field submits.
    QTest::keyClick(sheet->againField()->editor(), Qt::Key_Return);
    EXPECT_EQ(errorOf(sheet->currentField()), QStringLiteral("Enter your current password"));
    EXPECT_TRUE(requestsOf("POST", "/v1/account/password").isEmpty());

    // The new password typed above is still in place, so this attempt differs just in the current
    // one and gets as far as the service.
    type(sheet->currentField(), QStringLiteral("not-the-password"));
    click(sheet->saveButton());
    // The wait accepts any error text. The earlier "Enter your current password" must therefore be
    // gone by now, or the next check would read the old message.
    ASSERT_TRUE(waitUntil([&] { return !errorOf(sheet->currentField()).isEmpty(); }, promptPatience));
    EXPECT_EQ(errorOf(sheet->currentField()), QStringLiteral("That isn't your current password"));
    EXPECT_EQ(errorOf(sheet->againField()), QString());

    type(sheet->currentField(), seedPassword);
    // Nine characters, typed the same twice, so the length and repeat rules let it through and the
    // answer has to be waited for. This refusal goes under the repeat field, and the
    // current-password error from the last attempt must be cleared.
    type(sheet->newField(), QStringLiteral("password1"));
    type(sheet->againField(), QStringLiteral("password1"));
    click(sheet->saveButton());
    ASSERT_TRUE(waitUntil([&] { return !errorOf(sheet->againField()).isEmpty(); }, promptPatience));
    EXPECT_EQ(errorOf(sheet->againField()),
              QStringLiteral("That password is too easy to guess. Choose a longer or less common one."));
    EXPECT_EQ(errorOf(sheet->currentField()), QString());
    // After a refusal the button has to carry its ordinary label, since the sheet stays open and
    // is sent again just below.
    EXPECT_EQ(sheet->saveButton()->label(), QStringLiteral("Change password"));

    type(sheet->newField(), QStringLiteral("brand-new-pass"));
    type(sheet->againField(), QStringLiteral("brand-new-pass"));
    click(sheet->saveButton());
    ASSERT_TRUE(toastSays(QStringLiteral("Password changed")));
    // The order of the two conditions matters: once the sheet has closed it may be deleted, so
    // `sheet` is touched just while openSheet still finds one.
    EXPECT_TRUE(waitUntil([&] { return !openSheet<ChangePasswordSheet>() || !sheet->isVisible(); }, promptPatience));
}

// Covers the refusals that are settled inside the sheet. One sheet serves all the cases, and each
// case retypes all three fields so that nothing carries over from the one before.
TEST_F(SecurityPage, EachTypedRefusalStopsTheSheetBeforeAnyRequest) {
    struct Case {
        const char* trace;
        QString next;
        QString again;
        const char* error;
    };
    const Case cases[] = {
        {"7", QString(7, u'a'), QString(7, u'a'), "At least 8 characters"},
        {"201", QString(201, u'a'), QString(201, u'a'), "200 characters or fewer"},
        {"same as current", seedPassword, seedPassword, "Choose a password you haven't used here"},
        {"repeat differs", QStringLiteral("brand-new-pass"), QStringLiteral("brand-new-pasz"), "The two new passwords don't match"},
    };
    open(demoEmail);
    ChangePasswordSheet* sheet = passwordSheet();
    ASSERT_NE(sheet, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        type(sheet->currentField(), seedPassword);
        type(sheet->newField(), c.next);
        type(sheet->againField(), c.again);
        QTest::keyClick(sheet->againField()->editor(), Qt::Key_Return);
        drainEvents();
        // Each of these errors appears under the repeat field, even those about the length of the
        // new password, because refusal() marks just the missing current password as belonging
        // under the first field.
        EXPECT_EQ(errorOf(sheet->againField()), QString::fromUtf8(c.error));
        EXPECT_EQ(errorOf(sheet->currentField()), QString());
        // The button must stay usable, because nothing was sent whose answer could enable it
        // again.
        EXPECT_TRUE(sheet->saveButton()->isEnabled());
    }
    // Checked once after the loop, which covers all four cases, as the request record is not reset
    // between them.
    EXPECT_TRUE(requestsOf("POST", "/v1/account/password").isEmpty());
}

// The two switches share one guard, switching(), which holds from the first tap until the prompt
// has gone. The test taps both switches during sending, with the code sheet up and with the set-up
// sheet up, and expects one prompt each time.
TEST_F(SecurityPage, ASecondTapWhileAFactorPromptRunsStartsNoOther) {
    // The code and set-up sheets standing open.
    const auto prompts = [&] {
        int shown = 0;
        for (QWidget* sheet : window.findChildren<QWidget*>()) {
            if (!qobject_cast<TwoFactorCodeSheet*>(sheet) && !qobject_cast<TwoFactorSetupSheet*>(sheet)) continue;
            // A sheet that is sliding away is still a visible child of the window, so closing ones
            // are left out of the count.
            if (sheet->isVisible() && !ModalRoute::of(sheet)->isClosing()) ++shown;
        }
        return shown;
    };
    open(mailCodesEmail);
    // With the authenticator off, a tap on its switch would open the set-up sheet. That makes an
    // unwanted second prompt show up in the count.
    ASSERT_FALSE(state.accounts().twoFactorEnabled());
    // The later taps land while the code is still being sent.
    screen->emailCodesSwitch()->activate();
    screen->emailCodesSwitch()->activate();
    screen->authenticatorSwitch()->activate();
    ASSERT_NE(openSheet<TwoFactorCodeSheet>(), nullptr);
    drainEvents();
    EXPECT_EQ(prompts(), 1);
    EXPECT_EQ(requestsOf("POST", "/v1/account/2fa/email/send").size(), 1);
    EXPECT_TRUE(screen->switching());
    // With the sheet up, neither switch opens another.
    screen->authenticatorSwitch()->activate();
    screen->emailCodesSwitch()->activate();
    drainEvents();
    EXPECT_EQ(prompts(), 1);
    EXPECT_EQ(requestsOf("POST", "/v1/account/2fa/email/send").size(), 1);

    closeSheet();
    // Taps are ignored while switching() holds, and it outlasts the call that closes the sheet.
    // Without this wait the next tap could be lost.
    ASSERT_TRUE(waitUntil([&] { return !screen->switching(); }, promptPatience));
    screen->authenticatorSwitch()->activate();
    ASSERT_NE(openSheet<TwoFactorSetupSheet>(), nullptr);
    screen->authenticatorSwitch()->activate();
    screen->emailCodesSwitch()->activate();
    drainEvents();
    EXPECT_EQ(prompts(), 1);
    // The count runs over the whole test, so 1 is still the send from the first prompt; the
    // ignored tap on the email switch added none.
    EXPECT_EQ(requestsOf("POST", "/v1/account/2fa/email/send").size(), 1);
}

// Turning the codes on is refused on the page itself: a warning toast, no code requested and the
// switch left off. The next test covers the opposite direction.
TEST_F(SecurityPage, EmailCodesNeedAConfirmedAddressOnlyToTurnOn) {
    open(unverifiedEmail);
    ASSERT_NE(screen->emailCodesSwitch(), nullptr);
    screen->emailCodesSwitch()->activate();
    ASSERT_TRUE(toastSays(QStringLiteral("Confirm your email address first")));
    EXPECT_EQ(toastCard()->accent().resolve(), AppColors::warning());
    EXPECT_TRUE(requestsOf("POST", "/v1/account/2fa/email/send").isEmpty());
    EXPECT_FALSE(screen->emailCodesSwitch()->value());
}

TEST_F(SecurityPage, TurningEmailCodesOffNeedsNoConfirmedAddress) {
    // The record says the address is unconfirmed while the codes are on.
    QJsonObject account{{"id", "acc_mailcodes"}, {"email", mailCodesEmail}, {"has_password", true},
                        {"email_verified", false}, {"twofactor_email_enabled", true}};
    // Queued before open(), because signing in loads the account. The record combines an
    // unconfirmed address with codes already on.
    standin().script("GET", "/v1/account", QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"account", account}}}}});
    open(mailCodesEmail);
    ASSERT_FALSE(state.accounts().emailVerified());
    ASSERT_TRUE(screen->emailCodesSwitch()->value());
    screen->emailCodesSwitch()->activate();
    auto* sheet = openSheet<TwoFactorCodeSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(accessibleNamed(sheet, QStringLiteral("Turn off email codes")), nullptr);
    EXPECT_EQ(requestsOf("POST", "/v1/account/2fa/email/send").size(), 1);
    // While the sheet is open the prompt is kept under this kind, which is the sort of record a
    // new SecurityScreen can be given to resume. It has to be empty again once the codes are off.
    EXPECT_EQ(promptKind(), QStringLiteral("email_2fa_off"));
    sheet->codeInput()->setText(seedCode);
    sheet->verifyButton()->activate();
    ASSERT_TRUE(toastSays(QStringLiteral("Email codes are off")));
    EXPECT_FALSE(screen->emailCodesSwitch()->value());
    EXPECT_EQ(promptKind(), QString());
}

// Cancelling must undo the stored prompt and nothing else: one write when the sheet opens, one
// delete after it closes, no toast and the codes still on.
TEST_F(SecurityPage, ClosingTheCodeSheetClearsThePromptAndChangesNothing) {
    open(mailCodesEmail);
    ASSERT_TRUE(screen->emailCodesSwitch()->value());
    screen->emailCodesSwitch()->activate();
    ASSERT_NE(openSheet<TwoFactorCodeSheet>(), nullptr);
    EXPECT_EQ(storeCalls, QStringList{QStringLiteral("write")});
    closeSheet();
    // The delete follows the closing after a delay, so the test waits for a second store call
    // before it looks at which one it was.
    ASSERT_TRUE(waitUntil([&] { return storeCalls.size() == 2; }, promptPatience));
    EXPECT_EQ(storeCalls.last(), QStringLiteral("delete"));
    drainEvents();
    EXPECT_EQ(toast(), QString());
    EXPECT_TRUE(state.accounts().emailTwoFactorEnabled());
    EXPECT_TRUE(screen->emailCodesSwitch()->value());
}

// One switch leads to two flows, chosen by the account's flag at the time of the tap: the code
// sheet when the authenticator is on, the set-up sheet when it is off.
TEST_F(SecurityPage, TheAuthenticatorSwitchActsOnTheFlagAsItStands) {
    open(securityEmail);
    ASSERT_TRUE(screen->authenticatorSwitch()->value());
    screen->authenticatorSwitch()->activate();
    auto* sheet = openSheet<TwoFactorCodeSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(accessibleNamed(sheet, QStringLiteral("Turn off the authenticator")), nullptr);
    // No code is sent for an authenticator app, so the sheet offers nothing to resend.
    EXPECT_EQ(sheet->resendLink(), nullptr);
    // The switch shows the flag until the service takes the change.
    EXPECT_TRUE(screen->authenticatorSwitch()->value());
    sheet->codeInput()->setText(seedCode);
    sheet->verifyButton()->activate();
    ASSERT_TRUE(waitUntil([&] { return !screen->authenticatorSwitch()->value(); }, promptPatience));
    EXPECT_FALSE(state.accounts().twoFactorEnabled());
    // Off: the same switch starts the set-up, once the code sheet has gone.
    ASSERT_TRUE(waitUntil([&] { return !screen->switching(); }, promptPatience));
    screen->authenticatorSwitch()->activate();
    EXPECT_NE(openSheet<TwoFactorSetupSheet>(), nullptr);
}

// Gives the page a stored prompt it has no sheet to open for. A "totp_setup" prompt is left in the
// store, the other two are deleted, and no set-up sheet appears for any of them.
TEST_F(SecurityPage, ResumedPromptsWithoutWorkToDoAreDroppedOrIgnored) {
    struct Case {
        const char* kind;
        bool cleared;
    };
    const Case cases[] = {{"totp_setup", false}, {"login_2fa", true}, {"something_new", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Calls pile up over the loop, so each case starts with an empty record.
        storeCalls.clear();
        // The session outlives the popped page, so just the first round signs in. That is also why
        // open() is not used here.
        if (!state.signedIn()) signInAs(demoEmail);
        // Each prompt is stamped with the present time, so the cases differ in their kind alone.
        screen = new SecurityScreen(PendingPrompt{.kind = QString::fromUtf8(c.kind), .issuedAt = QDateTime::currentDateTime()});
        navigator->push(screen);
        ASSERT_TRUE(waitUntil([&] { return !screen->passkeysLoading(); }, promptPatience));
        drainEvents();
        EXPECT_EQ(storeCalls, c.cleared ? QStringList{QStringLiteral("delete")} : QStringList());
        EXPECT_EQ(window.findChild<TwoFactorSetupSheet*>(), nullptr);
        navigator->pop();
        drainEvents();
    }
}

TEST_F(SecurityPage, WhileTheAccountLoadsTheSwitchesAndCountAreLoadingBlocks) {
    // Makes the first account load fail. Sign-in itself still goes through, which leaves a
    // signed-in state whose account is not there yet.
    standin().script("GET", "/v1/account", QJsonArray{refusedWith(500, "internal")});
    ASSERT_FALSE(run(state.signInArea().signIn(demoEmail, seedPassword)));
    ASSERT_TRUE(state.accounts().accountLoading());
    screen = new SecurityScreen;
    navigator->push(screen);
    drainEvents();
    // The accessors return null as long as placeholders stand in for the switches, so callers have
    // to check them.
    EXPECT_EQ(screen->authenticatorSwitch(), nullptr);
    EXPECT_EQ(screen->emailCodesSwitch(), nullptr);
    QList<QSize> blocks;
    for (QWidget* widget : screen->findChildren<QWidget*>())
        if (widget->isVisible() && widget->accessibleName() == QStringLiteral("Loading")) blocks << widget->size();
    // Sorting by width makes the comparison independent of the order in which the widgets are
    // found: the 12-wide block for the count comes first, then the two 44-wide ones for the
    // switches.
    std::sort(blocks.begin(), blocks.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(blocks, (QList<QSize>{{12, 10}, {44, 26}, {44, 26}}));
    // The scripted failure has been used up, so this load gets the account and the switches take
    // the place of the blocks.
    run(state.retryFirstLoad());
    ASSERT_TRUE(waitUntil([&] { return screen->authenticatorSwitch() != nullptr; }, promptPatience));
    EXPECT_EQ(screen->authenticatorSwitch()->accessibleNode().label, QStringLiteral("Authenticator app"));
}

TEST_F(SecurityPage, AServiceWithoutTheListShowsTheCountAndTheNote) {
    // A 404 on the list is taken as a service that does not offer it. The page then falls back to
    // the count, with a note and without Remove buttons.
    standin().script("GET", "/v1/account/passkeys", QJsonArray{refusedWith(404, "unknown")});
    open(securityEmail);
    // No list at all, which differs from an empty one: the next test expects a list that is
    // present and has no entries.
    EXPECT_FALSE(screen->shownPasskeys());
    EXPECT_TRUE(shows(QStringLiteral("Registered passkeys")));
    EXPECT_TRUE(shows(QStringLiteral("2")));
    EXPECT_TRUE(textButtons(screen, QStringLiteral("Remove")).isEmpty());
    EXPECT_NE(accessibleNamed(screen, QStringLiteral("Removing individual passkeys needs a server update; adding works today.")),
              nullptr);
}

TEST_F(SecurityPage, AnEmptyListSaysSoAboveTheAddRow) {
    open(unverifiedEmail);
    ASSERT_TRUE(screen->shownPasskeys());
    EXPECT_NE(accessibleNamed(screen, QStringLiteral("No passkeys yet")), nullptr);
    EXPECT_NE(accessibleNamed(screen, QStringLiteral("Add a passkey")), nullptr);
}

TEST_F(SecurityPage, APasskeyWithoutNameOrTimesIsJustAPasskeyAndCanBeRemoved) {
    open(securityEmail);
    const QStringList titles = passkeyTitles();
    EXPECT_TRUE(titles.contains(QStringLiteral("Work laptop")));
    EXPECT_EQ(titles.count(QStringLiteral("Passkey")), 2);   // its title and its status line
    const QList<AppTextButton*> removes = textButtons(screen, QStringLiteral("Remove"));
    ASSERT_EQ(removes.size(), 2);
    // The last button belongs to the passkey without a name, which is why the sheet asks about
    // "this passkey" instead of naming it.
    removes.last()->activate();
    auto* sheet = openSheet<ConfirmationSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(accessibleNamed(sheet, QStringLiteral("Remove this passkey?")), nullptr);
    sheet->confirmButton()->activate();
    ASSERT_TRUE(toastSays(QStringLiteral("Passkey removed")));
    // The removal has to reach three places that could drift apart: the list on the page, the list
    // in the account state and the separate count.
    ASSERT_EQ(screen->shownPasskeys()->size(), 1);
    ASSERT_TRUE(state.accounts().passkeys());
    EXPECT_EQ(state.accounts().passkeys()->size(), 1);
    EXPECT_EQ(state.accounts().passkeyCount(), 1);
}

TEST_F(SecurityPage, AnAccountWithNothingToShowIsToldToSignInAgain) {
    // The service demands a fresh sign-in, but this account has neither a password nor a code to
    // ask for. The page therefore gives advice in a toast, opens no sheet and ends the attempt.
    standin().script("POST", "/v1/account/passkeys/register-challenge", QJsonArray{refusedWith(403, "reauth_required")});
    open(googleEmail);
    addPasskey();
    ASSERT_TRUE(toastSays(QStringLiteral("For your security, sign out and sign in again, then add the passkey")));
    EXPECT_EQ(window.findChild<ReauthSheet*>(), nullptr);
    EXPECT_FALSE(screen->adding());
}

TEST_F(SecurityPage, ReauthenticationAsksForBothInOneSheet) {
    open(securityEmail);
    addPasskey();
    EXPECT_TRUE(screen->adding());
    auto* sheet = openSheet<ReauthSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->passwordField(), nullptr);
    ASSERT_TRUE(sheet->codeField()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return sheet->passwordField()->editor()->hasFocus(); }, promptPatience));
    // This first request led to the sheet. The same count is checked again further down to show
    // that none of the entries in between sent another.
    EXPECT_EQ(requestsOf("POST", "/v1/account/passkeys/register-challenge").size(), 1);

    // Enter in the password field does not send while a code follows.
    type(sheet->passwordField(), seedPassword);
    QTest::keyClick(sheet->passwordField()->editor(), Qt::Key_Return);
    drainEvents();
    // The code field is still empty, so an attempt to send would have put an error under it. No
    // error means that Enter did not submit.
    EXPECT_EQ(errorOf(sheet->codeField()), QString());
    type(sheet->codeField(), QStringLiteral("12345"));
    QTest::keyClick(sheet->codeField()->editor(), Qt::Key_Return);
    EXPECT_EQ(errorOf(sheet->codeField()), QStringLiteral("Enter the 6-digit code"));
    // The code field keeps six digits at most.
    type(sheet->codeField(), QStringLiteral("1a2345678"));
    EXPECT_EQ(sheet->codeField()->text(), QStringLiteral("123456"));
    EXPECT_EQ(requestsOf("POST", "/v1/account/passkeys/register-challenge").size(), 1);

    // Dismissed: nothing is shown and the row is back.
    closeSheet();
    ASSERT_TRUE(waitUntil([&] { return !screen->adding(); }, promptPatience));
    drainEvents();
    EXPECT_EQ(toast(), QString());
    EXPECT_NE(accessibleNamed(screen, QStringLiteral("Add a passkey")), nullptr);
}

// Each refusal must land under the field it concerns while the sheet stays open for another try;
// the third attempt then completes the adding that opened the sheet.
TEST_F(SecurityPage, TheReauthSheetWordsTheServicesRefusalsAndThenAdds) {
    open(securityEmail);
    addPasskey();
    auto* sheet = openSheet<ReauthSheet>();
    ASSERT_NE(sheet, nullptr);
    type(sheet->passwordField(), QStringLiteral("not-the-password"));
    type(sheet->codeField(), seedCode);
    click(sheet->submitButton());
    ASSERT_TRUE(waitUntil([&] { return !errorOf(sheet->passwordField()).isEmpty(); }, promptPatience));
    EXPECT_EQ(errorOf(sheet->passwordField()), QStringLiteral("That isn't your password"));
    type(sheet->passwordField(), seedPassword);
    // Six digits, so the sheet's own length check passes and the refusal comes from the service.
    type(sheet->codeField(), QStringLiteral("000000"));
    click(sheet->submitButton());
    ASSERT_TRUE(waitUntil([&] { return !errorOf(sheet->codeField()).isEmpty(); }, promptPatience));
    EXPECT_EQ(errorOf(sheet->codeField()), QStringLiteral("That code didn't work"));
    type(sheet->codeField(), seedCode);
    QTest::keyClick(sheet->codeField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(toastSays(QStringLiteral("Passkey added")));
    // The account starts with two passkeys, so the new one makes three. The list may follow the
    // toast, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return screen->shownPasskeys() && screen->shownPasskeys()->size() == 3; }, promptPatience));
    EXPECT_EQ(state.accounts().passkeyCount(), 3);
}

TEST_F(SecurityPage, WithoutPlatformPasskeysTheAddEndsInAWarning) {
    // Replaces the authenticator with one that reports passkeys as unavailable. The challenge is
    // still requested once, but nothing is sent for verification, and the row is released
    // afterwards.
    state.signInArea().setAuthenticatorMaker([](const QString&) { return std::make_unique<UnavailablePasskeyAuthenticator>(); });
    open(unverifiedEmail);
    addPasskey();
    ASSERT_TRUE(toastSays(QStringLiteral("Passkeys aren't available on this device yet")));
    EXPECT_EQ(toastCard()->accent().resolve(), AppColors::warning());
    EXPECT_EQ(requestsOf("POST", "/v1/account/passkeys/register-challenge").size(), 1);
    EXPECT_TRUE(requestsOf("POST", "/v1/account/passkeys/register-verify").isEmpty());
    EXPECT_FALSE(screen->adding());
}

TEST_F(SecurityPage, TheLastLoadedListShowsAtOnceWhenThePageOpensAgain) {
    open(securityEmail);
    ASSERT_TRUE(waitUntil([&] { return !screen->passkeysLoading(); }, promptPatience));
    // Loads made so far, the base for showing that reopening the page asks the service exactly
    // once more.
    const int loads = int(requestsOf("GET", "/v1/account/passkeys").size());
    navigator->pop();
    drainEvents();
    screen = new SecurityScreen;
    navigator->push(screen);
    // Before its own load has even started.
    EXPECT_FALSE(screen->passkeysLoading());
    // No events have run since the push, so these two entries can come just from what the account
    // state kept from the first page.
    ASSERT_TRUE(screen->shownPasskeys());
    EXPECT_EQ(screen->shownPasskeys()->size(), 2);
    ASSERT_TRUE(waitUntil([&] { return requestsOf("GET", "/v1/account/passkeys").size() == loads + 1; }, promptPatience));
}
