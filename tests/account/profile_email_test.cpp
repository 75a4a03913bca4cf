#include "account/profile_screen.h"

#include "account_fixture.h"

#include "account/profile_sheets.h"
#include "signin/code_error.h"
#include "signin/two_factor_code_sheet.h"
#include "widgets/app_text_button.h"
#include "widgets/app_text_field.h"
#include "widgets/code_input.h"
#include "widgets/field_error.h"

#include <QLineEdit>

using namespace std::chrono_literals;
using namespace test;

namespace {

const QString passkeyEmail = QStringLiteral("passkey@orvane.example");
const QString newAddress = QStringLiteral("fresh@orvane.example");
// The tests enter this one code for both mailed codes and for the authenticator's; the wrong code
// they try is 654321.
const QString mailedCode = QStringLiteral("123456");

class ProfileEmail : public AccountTest {
protected:
    // Signs in before the page is built, so the page starts with an account. `resume` hands the
    // page a code prompt left over from an earlier run; without it the page starts at rest.
    ProfileScreen* open(const QString& email, std::optional<PendingPrompt> resume = std::nullopt) {
        signIn(email);
        screen = new ProfileScreen(std::move(resume));
        navigator->push(screen);
        drainEvents();
        return screen;
    }
    // The e-mail row of the page, opening the new-address sheet.
    NewEmailSheet* openEmailSheet() {
        // The row is found by the address it shows, taken from the account state at this moment.
        // The lookup therefore also checks that the page and the state agree.
        QWidget* row = accessibleNamed(screen, state.accounts().accountEmail());
        EXPECT_NE(row, nullptr);
        click(row);
        // A non-fatal check, because the fatal ASSERT macros need a function returning void.
        // Callers get null if no sheet came up.
        EXPECT_TRUE(waitUntil([&] { return sheet<NewEmailSheet>() && sheet<NewEmailSheet>()->isVisible(); }, promptPatience));
        return sheet<NewEmailSheet>();
    }
    static void type(AppTextField* field, const QString& text) {
        auto* editor = qobject_cast<QLineEdit*>(field->editor());
        editor->setFocus();
        // With the old text selected, insert replaces it instead of adding to it. An empty `text`
        // therefore clears the field, which the case without a password relies on.
        editor->selectAll();
        editor->insert(text);
        drainEvents();
    }
    static QString errorOf(AppTextField* field) {
        // Visibility is asked relative to the field, so the answer does not depend on whether the
        // windows around it are shown. A hidden error line reads as no error, and so does a
        // missing field.
        return field && field->errorLine()->isVisibleTo(field) ? field->errorLine()->message() : QString();
    }
    // The code sheet titled `title` once it is up.
    TwoFactorCodeSheet* codeSheet(const QString& title) {
        TwoFactorCodeSheet* found = nullptr;
        waitUntil(
            [&] {
                // Two code sheets can exist at once while one closes and the next opens. The title
                // tells them apart, and a sheet already closing is passed over so that a test does
                // not type into it. If none turns up in time the result is null.
                for (TwoFactorCodeSheet* candidate : window.findChildren<TwoFactorCodeSheet*>())
                    if (candidate->isVisible() && accessibleNamed(candidate, title) && !ModalRoute::of(candidate)->isClosing())
                        found = candidate;
                return found != nullptr;
            },
            promptPatience);
        return found;
    }
    static void enterCode(TwoFactorCodeSheet* codeSheet, const QString& code) {
        codeSheet->codeInput()->setText(code);
        codeSheet->verifyButton()->activate();
    }
    QJsonArray mailsOf(const QString& kind) {
        // The kind separates the mails to the two addresses: "email_change_current" goes with the
        // old address's code and "email_change" with the new one's.
        QJsonArray found;
        for (const QJsonValue& mail : mails())
            if (mail.toObject()["kind"].toString() == kind) found.append(mail);
        return found;
    }

    // Set by `open`, or by a test that pushes its own page; `openEmailSheet` searches in it.
    ProfileScreen* screen = nullptr;
};

}  // namespace

TEST_F(ProfileEmail, TheSheetChecksTheAddressAndPasswordBeforeSending) {
    open(demoEmail);
    NewEmailSheet* form = openEmailSheet();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->passwordField(), nullptr);
    struct Case { const char* trace; QString email; QString password; QString error; };
    // Each case fails one check and passes the ones before it. The second differs from the current
    // address only in letter case and outer spaces, so it shows that both are ignored; the third
    // has a good new address and so gets as far as the missing password.
    const Case cases[] = {
        {"no address", QStringLiteral("fresh@"), QStringLiteral("x"), QStringLiteral("Enter an email address.")},
        {"the current one in other letters", QStringLiteral(" DEMO@Orvane.Example "), QStringLiteral("x"),
         QStringLiteral("That's already your address.")},
        {"no password", newAddress, QString(), QStringLiteral("Enter your password.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        type(form->emailField(), c.email);
        type(form->passwordField(), c.password);
        // Enter in the address field does not send while a password is asked for.
        QTest::keyClick(form->emailField()->editor(), Qt::Key_Return);
        // Still empty after Enter, although the case before left an error here: typing has cleared
        // it, and Enter did not run the checks again.
        EXPECT_EQ(errorOf(form->passwordField()), QString());
        click(form->sendButton());
        // With a password field, the one error line is under it.
        EXPECT_EQ(errorOf(form->passwordField()), c.error);
        // The address field stays without an error even when the address is what is wrong.
        EXPECT_EQ(errorOf(form->emailField()), QString());
    }
    // One more character is enough to take away the last case's error, before anything is sent
    // again.
    type(form->passwordField(), QStringLiteral("y"));
    EXPECT_EQ(errorOf(form->passwordField()), QString());
    closeSheet();
    // The checks run in the client, so none of the refused forms reached the server.
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/account/email/change")), 0);
}

TEST_F(ProfileEmail, AWrongPasswordIsAWarningAndNothingChanges) {
    open(demoEmail);
    NewEmailSheet* form = openEmailSheet();
    type(form->emailField(), newAddress);
    type(form->passwordField(), QStringLiteral("not-the-password"));
    // In the password field Enter does send, unlike in the address field above it.
    QTest::keyClick(form->passwordField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }, promptPatience));
    EXPECT_EQ(toast(), QStringLiteral("Wrong password"));
    EXPECT_EQ(toastCard()->accent().resolve(), AppColors::warning());
    EXPECT_EQ(state.accounts().accountEmail(), demoEmail);
}

TEST_F(ProfileEmail, RefusalsOfTheRequestAreWarningsAndNothingChanges) {
    struct Case { const char* code; int status; const char* message; QString shown; };
    // The server's own message differs from the text shown in each case, which proves that the
    // wording is chosen by the error code and not copied from the answer.
    const Case cases[] = {
        {"email_taken", 409, "Taken", QStringLiteral("That address already has an account")},
        {"same_email", 400, "Same", QStringLiteral("That's already your address")},
        {"code_recently_sent", 429, "Wait", QStringLiteral("A code was sent a moment ago")},
        {"unknown", 404, "No such route", QStringLiteral("Changing your email isn't available on this server yet")},
    };
    open(demoEmail);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Without this the wait below could end at once on the toast of the case before.
        Toast::dismiss();
        const QJsonObject refusal{{"error", QJsonObject{{"code", c.code}, {"message", c.message}}}};
        standin().script("POST", "/v1/account/email/change", QJsonArray{QJsonObject{{"status", c.status}, {"body", refusal}}});
        NewEmailSheet* form = openEmailSheet();
        ASSERT_NE(form, nullptr);
        type(form->emailField(), newAddress);
        type(form->passwordField(), seedPassword);
        click(form->sendButton());
        // Waits for the sheet to go as well as for the toast, since the next case opens a new one
        // and must not be given the old one.
        ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty() && !sheet<NewEmailSheet>(); }, promptPatience));
        EXPECT_EQ(toast(), c.shown);
        EXPECT_EQ(toastCard()->accent().resolve(), AppColors::warning());
        // A refused request leads to no code sheet and leaves no prompt stored to be resumed
        // later.
        EXPECT_EQ(sheet<TwoFactorCodeSheet>(), nullptr);
        EXPECT_EQ(promptKind(), QString());
    }
    EXPECT_EQ(state.accounts().accountEmail(), demoEmail);
    EXPECT_TRUE(mailsOf(QStringLiteral("email_change")).isEmpty());
}

TEST_F(ProfileEmail, WithoutAPasswordEnterInTheAddressSendsAndTheCodeMovesTheAccount) {
    // An account made by a Google sign-in has no password.
    QJsonObject account{{"id", "acc_demo"}, {"email", demoEmail}, {"name", "Demo User"}, {"has_password", false}};
    // Scripted before `open`, because signing in is what loads the account. With has_password
    // false the sheet is built without a password field, and that changes both where errors appear
    // and what Enter does.
    standin().script("GET", "/v1/account", QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"account", account}}}}});
    const QJsonObject sent{{"sent", true}};
    standin().script("POST", "/v1/account/email/change", QJsonArray{QJsonObject{{"status", 200}, {"body", sent}}});
    open(demoEmail);
    ASSERT_FALSE(state.accounts().hasPassword());
    EXPECT_NE(accessibleNamed(screen, QStringLiteral("To change it we send a code to the new address. Your cloud phones and "
                                                     "everything on them stay exactly as they are.")),
              nullptr);
    NewEmailSheet* form = openEmailSheet();
    EXPECT_EQ(form->passwordField(), nullptr);
    type(form->emailField(), demoEmail.toUpper());
    click(form->sendButton());
    // With no password field to carry it, the error now stands under the address.
    EXPECT_EQ(errorOf(form->emailField()), QStringLiteral("That's already your address."));
    type(form->emailField(), newAddress);
    QTest::keyClick(form->emailField()->editor(), Qt::Key_Return);
    TwoFactorCodeSheet* code = codeSheet(QStringLiteral("Confirm your new email"));
    ASSERT_NE(code, nullptr);
    // The prompt is already stored while the code sheet waits, together with the new address, so
    // the question can be asked again after a restart.
    EXPECT_EQ(promptKind(), QStringLiteral("email_change"));
    EXPECT_EQ(prompt()["email"].toString(), newAddress);
    EXPECT_NE(code->resendLink(), nullptr);
    // The scripted request sent no mail; the stand-in's confirmation wants a change of its own.
    const QJsonObject account2{{"id", "acc_demo"}, {"email", newAddress}, {"name", "Demo User"}, {"email_verified", true}};
    standin().script("POST", "/v1/account/email/change/confirm",
                     QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"account", account2}}}}});
    enterCode(code, mailedCode);
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("Your email is now ") + newAddress; }, promptPatience));
    EXPECT_EQ(state.accounts().accountEmail(), newAddress);
    // The address and its verified mark both come from the account in the confirmation's answer.
    EXPECT_TRUE(state.accounts().emailVerified());
    EXPECT_EQ(promptKind(), QString());
    // Exactly one write and one delete, in this order: the prompt is stored when the code is asked
    // for and removed once the change is done.
    EXPECT_EQ(storeCalls, (QStringList{QStringLiteral("write"), QStringLiteral("delete")}));
    // The page follows: the row now names the new address.
    EXPECT_TRUE(waitUntil([&] { return accessibleNamed(screen, newAddress) != nullptr; }, promptPatience));
}

// This account has to prove its old address before a code goes to the new one, so two code sheets
// follow each other. The test takes the first through a resend, a wrong code and the right one,
// then abandons the second.
TEST_F(ProfileEmail, TheOldAddressCodeComesFirstAndItsResendCountsAsSent) {
    open(passkeyEmail);
    NewEmailSheet* form = openEmailSheet();
    type(form->emailField(), newAddress);
    type(form->passwordField(), seedPassword);
    click(form->sendButton());
    TwoFactorCodeSheet* current = codeSheet(QStringLiteral("Confirm your current email"));
    ASSERT_NE(current, nullptr);
    EXPECT_NE(accessibleNamed(current, QStringLiteral("We sent a 6-digit code to passkey@orvane.example, the address you're "
                                                      "changing from.")),
              nullptr);
    ASSERT_NE(current->resendLink(), nullptr);
    EXPECT_EQ(current->resendLink()->label(), QStringLiteral("Send a new code"));
    EXPECT_EQ(mailsOf(QStringLiteral("email_change_current")).size(), 1);
    standin().advance(61s);
    current->resendLink()->activate();
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("New code sent"); }, promptPatience));
    EXPECT_EQ(mailsOf(QStringLiteral("email_change_current")).size(), 2);
    // The resend brings a second mail and a toast, and the sheet must not show the server's answer
    // to it as an error.
    EXPECT_FALSE(current->errorLine()->text());

    enterCode(current, QStringLiteral("654321"));
    // The error text is an optional that is empty until a code is refused, so its presence marks
    // the end of the check. The sheet stays open for another try.
    ASSERT_TRUE(waitUntil([&] { return current->errorLine()->text().has_value(); }, promptPatience));
    EXPECT_EQ(*current->errorLine()->text(), QStringLiteral("That code isn't right. Try again"));
    enterCode(current, mailedCode);
    TwoFactorCodeSheet* next = codeSheet(QStringLiteral("Confirm your new email"));
    ASSERT_NE(next, nullptr);
    // The last request carried the password and the old address's code.
    const QJsonObject last = standin().lastSent({}, QStringLiteral("/v1/account/email/change"));

    // The old address's code travels in the same change request that first asked for it, not in
    // the confirm request.
    EXPECT_TRUE(last["body"].toObject().contains(QStringLiteral("current_email_code")));
    EXPECT_EQ(last["body"].toObject()["new_email"].toString(), newAddress);
    // One mail to the new address in all: neither the resend nor the wrong code set one off.
    EXPECT_EQ(mailsOf(QStringLiteral("email_change")).size(), 1);

    // Closing the last sheet leaves the address and says nothing.
    closeSheet();
    // The stored prompt and the sheet may go at different moments, so both are awaited before the
    // state is read.
    ASSERT_TRUE(waitUntil([&] { return promptKind().isEmpty() && !sheet<TwoFactorCodeSheet>(); }, promptPatience));
    drainEvents();
    EXPECT_EQ(state.accounts().accountEmail(), passkeyEmail);
    EXPECT_NE(toast(), QStringLiteral("Your email is now ") + newAddress);
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/account/email/change/confirm")), 0);
}

TEST_F(ProfileEmail, AnAddressTakenMeanwhileIsSaidSoInTheCodeSheet) {
    open(demoEmail);
    NewEmailSheet* form = openEmailSheet();
    type(form->emailField(), newAddress);
    type(form->passwordField(), seedPassword);
    click(form->sendButton());
    TwoFactorCodeSheet* code = codeSheet(QStringLiteral("Confirm your new email"));
    ASSERT_NE(code, nullptr);
    struct Case { const char* error; const char* shown; };
    const Case cases[] = {
        {"email_taken", "That address was just taken by another account."},
        {"no_pending_change", "This change has lapsed. Start it again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const QJsonObject refusal{{"error", QJsonObject{{"code", c.error}, {"message", "Refused"}}}};
        // One scripted answer for each try. Both cases use status 409, so the differing texts can
        // come only from the error code.
        standin().script("POST", "/v1/account/email/change/confirm", QJsonArray{QJsonObject{{"status", 409}, {"body", refusal}}});
        enterCode(code, mailedCode);
        ASSERT_TRUE(waitUntil([&] { return code->errorLine()->text().has_value(); }, promptPatience));
        EXPECT_EQ(*code->errorLine()->text(), QString::fromUtf8(c.shown));
        // The next case enters the same code again, so the input is emptied first to make that a
        // real change of text.
        code->codeInput()->setText(QString());
    }
    EXPECT_EQ(state.accounts().accountEmail(), demoEmail);
}

TEST_F(ProfileEmail, TheAuthenticatorCodeIsAskedForAndSentWithTheRest) {
    // Signing in to this account takes a second step, so the test does the work of `open` itself:
    // password, challenge, code, and then a wait for the account to load before the page is built.
    const auto challenge = run(state.signInArea().signIn(QStringLiteral("twofactor@orvane.example"), seedPassword));
    ASSERT_TRUE(challenge);
    run(state.signInArea().verifyTwoFactor(challenge->challenge(), mailedCode));
    ASSERT_TRUE(waitUntil([&] { return state.accounts().accountLoaded(); }, promptPatience));
    screen = new ProfileScreen;
    navigator->push(screen);
    drainEvents();
    NewEmailSheet* form = openEmailSheet();
    type(form->emailField(), newAddress);
    type(form->passwordField(), seedPassword);
    click(form->sendButton());
    TwoFactorCodeSheet* authenticator = codeSheet(QStringLiteral("Enter your code"));
    ASSERT_NE(authenticator, nullptr);
    // The code comes from an app and not from a mail, so there is nothing to send again.
    EXPECT_EQ(authenticator->resendLink(), nullptr);
    EXPECT_NE(accessibleNamed(authenticator, QStringLiteral("The 6-digit code from your authenticator app.")), nullptr);
    enterCode(authenticator, mailedCode);
    TwoFactorCodeSheet* next = codeSheet(QStringLiteral("Confirm your new email"));
    ASSERT_NE(next, nullptr);
    enterCode(next, mailedCode);
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("Your email is now ") + newAddress; }, promptPatience));
    EXPECT_EQ(state.accounts().accountEmail(), newAddress);
}

TEST_F(ProfileEmail, AResumedPromptAsksForTheCodeWithoutAResend) {
    // Holds the kind, the time and the new address but no password, as a prompt kept from an
    // earlier run would.
    PendingPrompt resume{.kind = QStringLiteral("email_change"), .issuedAt = QDateTime::currentDateTime(), .email = newAddress};
    open(demoEmail, resume);
    TwoFactorCodeSheet* code = codeSheet(QStringLiteral("Confirm your new email"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->resendLink(), nullptr);
    EXPECT_NE(accessibleNamed(code, QStringLiteral("We sent a 6-digit code to fresh@orvane.example.")), nullptr);
    closeSheet();
    // Two store calls in all, the same number that a completed change makes, and no prompt left
    // behind.
    ASSERT_TRUE(waitUntil([&] { return promptKind().isEmpty() && storeCalls.size() == 2; }, promptPatience));
    // Resuming asks for the code already sent; it must not start a second change.
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/account/email/change")), 0);
}
