#include "signin/login_screen.h"

#include "api/rozorodive_api.h"
#include "auth/google_desktop_auth.h"
#include "auth/pending_prompt.h"
#include "platform/passkey_authenticator.h"
#include "shell/app_shell.h"
#include "signin/google_browser_sheet.h"
#include "signin/register_screen.h"
#include "signin/code_error.h"
#include "signin/two_factor_code_sheet.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "site.h"
#include "state/accounts_area.h"
#include "state/sign_in_area.h"
#include "support/accessible.h"
#include "support/browser_player.h"
#include "support/run_task.h"
#include "support/scoped_window_fixture.h"
#include "support/standin_client_fixture.h"
#include "support/test_clock.h"
#include "widgets/app_text_button.h"
#include "widgets/app_text_field.h"
#include "widgets/code_input.h"
#include "widgets/field_error.h"
#include "widgets/navigator.h"
#include "widgets/primary_button.h"

#include <QAccessible>
#include <QJsonArray>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>


#include <stdexcept>

namespace {

// Far more than any of these waits needs; a failing wait gives up after it.
constexpr std::chrono::seconds patience{10};

const QString seedEmail = QStringLiteral("demo@orvane.example");
const QString twoFactorEmail = QStringLiteral("twofactor@orvane.example");
const QString seedPassword = QStringLiteral("demo-password");


// A scripted refusal in the service's shape.
QJsonObject refusal(int status, const char* code, const char* message) {
    return QJsonObject{{"status", status}, {"body", QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message}}}}}};
}

// An authenticator that answers as a scripted platform would.
class ScriptedAuthenticator final : public PasskeyAuthenticator {
public:
    explicit ScriptedAuthenticator(std::function<void()> fail) : fail_(std::move(fail)) {}
    // The co_return makes this a coroutine, so what fail_() throws reaches the caller when it
    // awaits the task. If fail_() returns, the attempt goes on with a minimal credential.
    QCoro::Task<QJsonObject> getAssertion(QJsonObject) override {
        fail_();
        co_return QJsonObject{{"id", "x"}};
    }
    // Has no co_return or co_await, so it is an ordinary function and throws at the call itself.
    QCoro::Task<QJsonObject> createCredential(QJsonObject) override { throw PasskeyUnavailable(); }

private:
    std::function<void()> fail_;
};

// Opens the form alone on a navigator and gives the tests helpers to find its parts. The helpers
// search the widget tree at each call, so they fit the form as it is at that moment. Those that go
// through `screen` need the form alive: once the shell has replaced it, only reachedShell() and
// the lookups from the window may be used.
class LoginScreenTest : public test::ScopedWindowTest {
protected:
    void SetUp() override {
        test::ScopedWindowTest::SetUp();
        window.resize(900, 800);
    }
    void TearDown() override {
        // Hidden and drained before the base class tears down, so that pending events are handled
        // while the state still exists.
        window.hide();
        test::drainEvents();
        test::ScopedWindowTest::TearDown();
    }

    // Replaces `screen` and `navigator` without deleting the old pair; a test that opens the form
    // in a loop deletes the navigator at the end of the pass.
    LoginScreen* open(std::optional<PendingPrompt> prompt = std::nullopt) {
        screen = new LoginScreen(false, std::move(prompt));
        navigator = new Navigator(screen);
        window.layout()->addWidget(navigator);
        window.show();
        test::drainEvents();
        return screen;
    }
    // Fields are known by their order in the form: 0 is the e-mail and 1 the password. at()
    // requires the index to exist.
    AppTextField* field(int index) { return screen->findChildren<AppTextField*>().at(index); }
    AppTextField* email() { return field(0); }
    AppTextField* password() { return field(1); }
    void type(AppTextField* target, const QString& text) {
        // Typed keys are added to what the field holds, so text from an earlier case has to go
        // first.
        target->setText({});
        QTest::keyClicks(target->editor(), text);
    }
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        test::drainEvents();
    }
    void clickNamed(const QString& name) { click(test::findNamed(window, name)); }
    // Null when no button has that label; click() turns the null into a test failure.
    PrimaryButton* signInButton() {
        for (auto* button : screen->findChildren<PrimaryButton*>())
            if (button->label() == u"Sign in") return button;
        return nullptr;
    }
    // The form's own message line: the FieldError that no field owns.
    FieldError* formLine() {
        for (FieldError* line : screen->findChildren<FieldError*>())
            if (!qobject_cast<AppTextField*>(line->parentWidget())) return line;
        return nullptr;
    }
    QString formText() {
        FieldError* line = formLine();
        // A line may keep its text while hidden, so only a visible one counts as a message.
        return line && line->isVisible() ? line->message() : QString();
    }
    bool reachedShell() { return qobject_cast<AppShell*>(navigator->top()) != nullptr; }
    int loginRequests() {
        return standin().sentCount({}, QStringLiteral("/v1/auth/login"));
    }
    TwoFactorCodeSheet* codeSheet() { return window.findChild<TwoFactorCodeSheet*>(); }
    // Returns without waiting for the answer; the caller waits for busy() or for the page or sheet
    // it expects.
    void signInWith(const QString& address, const QString& secret) {
        type(email(), address);
        type(password(), secret);
        click(signInButton());
    }

    Navigator* navigator = nullptr;
    LoginScreen* screen = nullptr;
};

TEST_F(LoginScreenTest, TheSeedAccountReachesTheShell) {
    open();
    // Only the button answers to "Sign in": the form is named apart from it.
    EXPECT_EQ(test::findNamed(window, QStringLiteral("Sign in")), signInButton());
    signInWith(seedEmail, seedPassword);
    ASSERT_TRUE(test::waitUntil([&] { return reachedShell(); }, patience));
    EXPECT_TRUE(state.signedIn());
}

TEST_F(LoginScreenTest, ChecksTheFieldsBeforeAskingTheService) {
    struct Case {
        const char* email;
        const char* password;
        const char* emailError;
        const char* passwordError;
        bool sent;
    };
    // The form only needs an "@" and 8 characters, so "a@" passes and "seven77", with 7, does not.
    // " spaced " has 8 with its two spaces and is sent, which shows that the password is not
    // trimmed, although the e-mail is.
    const Case cases[] = {
        {"ab", "long-enough", "Enter a valid email address", "", false},
        {"a@", "seven77", "", "Password must be at least 8 characters", false},
        {"a@", "eight888", "", "Wrong email or password", true},
        {"  nobody@orvane.example ", " spaced ", "", "Wrong email or password", true},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email + std::string(" / ") + c.password);
        // Clears the request log, so the count below covers this case alone.
        standin().reset();
        signInWith(QString::fromUtf8(c.email), QString::fromUtf8(c.password));
        // Holds at once for the two cases stopped by the form, which do not start a request.
        ASSERT_TRUE(test::waitUntil([&] { return !screen->busy(); }, patience));
        EXPECT_EQ(email()->errorLine()->isVisible() ? email()->errorLine()->message() : QString(), QString::fromUtf8(c.emailError));
        EXPECT_EQ(password()->errorLine()->isVisible() ? password()->errorLine()->message() : QString(),
                  QString::fromUtf8(c.passwordError));
        EXPECT_EQ(loginRequests(), c.sent ? 1 : 0);
    }
    // The e-mail goes trimmed (the stand-in masks the password in its log).
    const QJsonObject body = standin().requests().last().toObject().value("body").toObject();
    EXPECT_EQ(body.value("email").toString(), QStringLiteral("nobody@orvane.example"));
}

TEST_F(LoginScreenTest, WrongPasswordOffersAResetAndAnEditClearsIt) {
    open();
    // Longer than 8 characters, so it passes the form's own check and the refusal comes from the
    // service.
    signInWith(seedEmail, QStringLiteral("not-the-password"));
    ASSERT_TRUE(test::waitUntil([&] { return !screen->busy() && password()->errorLine()->isVisible(); }, patience));
    ASSERT_NE(password()->errorLine()->actionButton(), nullptr);
    EXPECT_EQ(password()->errorLine()->actionButton()->label(), QStringLiteral("Reset password"));
    QTest::keyClicks(password()->editor(), QStringLiteral("x"));
    EXPECT_FALSE(password()->errorLine()->isVisible());
}

// "Reset password" goes with the wrong-password wording only; a locked account is told on the form.
TEST_F(LoginScreenTest, PasswordRefusalsAreWordedWhereTheyBelong) {
    struct Case {
        const char* name;
        const char* password;
        std::optional<QJsonObject> refusal;
        const char* passwordError;
        bool resetOffered;
        const char* formMessage;
    };
    const Case cases[] = {
        {"too short", "seven77", std::nullopt, "Password must be at least 8 characters", false, ""},
        {"wrong", "not-the-password", std::nullopt, "Wrong email or password", true, ""},
        {"locked", "demo-password", refusal(429, "account_locked", "Locked for now"), "", false,
         "Too many attempts. Try again in a few minutes"},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin().reset();
        if (c.refusal) standin().script("POST", "/v1/auth/login", {*c.refusal});
        signInWith(seedEmail, QString::fromUtf8(c.password));
        ASSERT_TRUE(test::waitUntil([&] { return !screen->busy(); }, patience));
        FieldError* line = password()->errorLine();
        EXPECT_EQ(line->isVisible() ? line->message() : QString(), QString::fromUtf8(c.passwordError));
        const AppTextButton* reset = line->actionButton();
        // The reset counts as offered only when the line and its button are both visible, since a
        // button from an earlier case may still exist but be hidden.
        EXPECT_EQ(line->isVisible() && reset && reset->isVisible() && reset->label() == u"Reset password", c.resetOffered);
        EXPECT_EQ(formText(), QString::fromUtf8(c.formMessage));
        EXPECT_FALSE(reachedShell());
    }
}

TEST_F(LoginScreenTest, TheWayBackShowsOnlyWhileAddingAnAccount) {
    open();
    const auto backLink = [&]() -> AppTextButton* {
        // Matched by its beginning, because the rest of the label is the name of the account to go
        // back to.
        for (AppTextButton* button : screen->findChildren<AppTextButton*>())
            if (button->label().startsWith(u"Back to ") && button->isVisible()) return button;
        return nullptr;
    };
    EXPECT_EQ(backLink(), nullptr);

    // Signs in through the state and not through the form, so the form stays open to show the link
    // when another account is being added.
    test::run(state.signInArea().signIn(seedEmail, seedPassword));
    ASSERT_TRUE(state.signedIn());
    ASSERT_TRUE(test::run(state.accounts().beginAddAccount()));
    ASSERT_TRUE(test::waitUntil([&] { return backLink() != nullptr; }, patience));
    // first() below needs an entry, and exactly one account was signed in before the adding began.
    ASSERT_EQ(state.accounts().parkedAccounts().size(), 1);
    EXPECT_EQ(backLink()->label(), QStringLiteral("Back to ") + state.accounts().parkedAccounts().first().label());

    click(backLink());
    ASSERT_TRUE(test::waitUntil([&] { return state.signedIn(); }, patience));
    // The return must end the adding as well as sign the account in; otherwise the link would stay
    // on the form.
    EXPECT_FALSE(state.accounts().addingFromAccountId());
    EXPECT_TRUE(test::waitUntil([&] { return backLink() == nullptr; }, patience));
}

TEST_F(LoginScreenTest, DismissingTheCodeSheetLeavesTheFormIdleAndQuiet) {
    open();
    signInWith(twoFactorEmail, seedPassword);
    ASSERT_TRUE(test::waitUntil([&] { return codeSheet() != nullptr; }, patience));
    // Escape goes to the code field, where a user's focus would be while typing the code.
    QTest::keyClick(codeSheet()->codeInput()->editor(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return codeSheet() == nullptr; }, patience));
    EXPECT_FALSE(screen->busy());
    EXPECT_TRUE(signInButton()->isEnabled());
    // Closing the sheet is the user's choice and not a failure, so neither the form's line nor the
    // password's line may speak, and the accepted password alone must not sign anyone in.
    EXPECT_TRUE(formText().isEmpty());
    EXPECT_FALSE(password()->errorLine()->isVisible());
    EXPECT_FALSE(reachedShell());
    EXPECT_FALSE(state.signedIn());
}

TEST_F(LoginScreenTest, EnterInAFieldSendsNothing) {
    open();
    type(email(), seedEmail);
    type(password(), seedPassword);
    QTest::keyClick(password()->editor(), Qt::Key_Return);
    QTest::keyClick(email()->editor(), Qt::Key_Return);
    // Gives a request time to start, so that a count of 0 means none was sent.
    test::drainEvents();
    EXPECT_EQ(loginRequests(), 0);
    EXPECT_FALSE(screen->busy());
}

TEST_F(LoginScreenTest, OnlyAConnectionFailureOffersTryAgain) {
    open();
    // A 500 is still an answer: the form shows the service's own message and offers no retry,
    // unlike the failed connection further down.
    standin().script("POST", "/v1/auth/login",
                     {refusal(500, "server_error", "Broken")});
    signInWith(seedEmail, seedPassword);
    ASSERT_TRUE(test::waitUntil([&] { return !screen->busy() && !formText().isEmpty(); }, patience));
    EXPECT_EQ(formText(), QStringLiteral("Broken"));
    // The button may be missing or merely hidden; both mean that nothing is offered.
    EXPECT_FALSE(formLine()->actionButton() && formLine()->actionButton()->isVisible());

    ApiConfig::setBaseUrlOverride(QStringLiteral("http://127.0.0.1:1"));   // nothing listens
    click(signInButton());
    ASSERT_TRUE(test::waitUntil([&] { return !screen->busy() && formLine()->actionButton() && formLine()->actionButton()->isVisible(); }, patience));
    EXPECT_EQ(formLine()->actionButton()->label(), QStringLiteral("Try again"));
    // The address is put back before the button is pressed. "Try again" repeats the sign-in with
    // the fields as they stand, so it reaches the shell without retyping.
    ApiConfig::setBaseUrlOverride(standin().url().toString());
    click(formLine()->actionButton());
    ASSERT_TRUE(test::waitUntil([&] { return reachedShell(); }, patience));
}

TEST_F(LoginScreenTest, AConnectionTheServiceDropsOffersTryAgain) {
    open();
    // The network stack may send a dropped request once more on a fresh connection.
    const QJsonObject drop{{"drop", true}};
    standin().script("POST", "/v1/auth/login", {drop, drop, drop});
    signInWith(seedEmail, seedPassword);
    ASSERT_TRUE(test::waitUntil([&] { return !screen->busy() && !formText().isEmpty(); }, patience));
    ASSERT_NE(formLine()->actionButton(), nullptr);
    EXPECT_TRUE(formLine()->actionButton()->isVisible());
    EXPECT_EQ(formLine()->actionButton()->label(), QStringLiteral("Try again"));
}

TEST_F(LoginScreenTest, ASecondFactorWithTheRightCodeEnters) {
    open();
    signInWith(twoFactorEmail, seedPassword);
    ASSERT_TRUE(test::waitUntil([&] { return codeSheet() != nullptr; }, patience));
    // The form is idle while the sheet waits for a code, although the sign-in is not finished.
    EXPECT_FALSE(screen->busy());
    ASSERT_NE(codeSheet()->resendLink(), nullptr);   // the account offers e-mailed codes
    QTest::keyClicks(codeSheet()->codeInput()->editor(), QStringLiteral("000000"));   // the sixth digit submits
    ASSERT_TRUE(test::waitUntil([&] { return codeSheet() && codeSheet()->errorLine()->text(); }, patience));
    EXPECT_EQ(codeSheet()->errorLine()->text(), QStringLiteral("That code isn't right. Try again"));
    // The field still holds the six wrong digits; it is emptied so that the new ones make a
    // complete code of their own.
    codeSheet()->codeInput()->clear();
    QTest::keyClicks(codeSheet()->codeInput()->editor(), QStringLiteral("123456"));
    ASSERT_TRUE(test::waitUntil([&] { return reachedShell(); }, patience));
}

TEST_F(LoginScreenTest, AnExpiredChallengeAsksToSignInAgain) {
    open();
    standin().script("POST", "/v1/auth/2fa/verify",
                     {refusal(400, "invalid_challenge", "Expired")});
    signInWith(twoFactorEmail, seedPassword);
    ASSERT_TRUE(test::waitUntil([&] { return codeSheet() != nullptr; }, patience));
    // This code would be accepted without the script, so the failure comes from the expired
    // challenge and not from a wrong code.
    QTest::keyClicks(codeSheet()->codeInput()->editor(), QStringLiteral("123456"));
    // The challenge cannot be used again, so the message belongs on the form, where a new sign-in
    // starts, and not on the sheet.
    ASSERT_TRUE(test::waitUntil([&] { return formText() == u"That took too long. Sign in again"; }, patience))
        << formText().toStdString() << " / "
        << (codeSheet() ? codeSheet()->errorLine()->text().value_or(QString()).toStdString() : "");
    EXPECT_EQ(formLine()->actionButton()->label(), QStringLiteral("Sign in again"));
    EXPECT_FALSE(reachedShell());
}

TEST_F(LoginScreenTest, AResumedPromptOffersAResendOnlyForEmailedCodes) {
    struct Case {
        QStringList methods;
        bool resend;
    };
    const Case cases[] = {{{"email"}, true}, {{"totp"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.methods.join(QLatin1Char(',')).toStdString());
        // Stamped with the test clock's present time, so the prompt is fresh when the form resumes
        // it.
        PendingPrompt prompt{.kind = "login_2fa", .issuedAt = clock.now(), .challenge = QStringLiteral("ch_1"),
                             .methods = c.methods, .email = twoFactorEmail};
        open(prompt);
        ASSERT_TRUE(test::waitUntil([&] { return codeSheet() != nullptr; }, patience));
        // The address comes from the prompt; nothing was typed in this test.
        EXPECT_EQ(email()->text(), twoFactorEmail);
        EXPECT_EQ(codeSheet()->resendLink() != nullptr, c.resend);
        delete navigator;
        test::drainEvents();
    }
}

TEST_F(LoginScreenTest, PasskeyFailuresAreWorded) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* message;
    };
    // A cancelled passkey leaves the form silent. The "no_credential" code gets the form's own
    // wording, while the "failed" one shows the platform's message after "Passkey failed: ".
    const Case cases[] = {
        {"unavailable", [] { throw PasskeyUnavailable(); }, "Passkeys aren't available on this device yet"},
        {"cancelled", [] { throw PasskeyCancelled(); }, ""},
        {"no credential", [] { throw PasskeyFailed("no_credential", "No passkey was found."); },
         "No passkey for Orvane Cloud on this device. Sign in with your password"},
        {"failed", [] { throw PasskeyFailed("failed", "Windows could not use a passkey (0x8000FFFF)."); },
         "Passkey failed: Windows could not use a passkey (0x8000FFFF)."},
        // Not a failure the form knows: logged, and the form does not hang on "Signing in…".
        {"unexpected", [] { throw std::runtime_error("boom"); }, "Something went wrong."},
    };
    open();
    // Without an "@" the text is not taken for an address, so the challenge request must leave
    // "email" out, as checked at the end of each pass.
    type(email(), QStringLiteral("no-at-sign"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin().reset();
        // A scripted challenge lets the attempt get as far as the authenticator, where the failure
        // under test is thrown.
        standin().script("POST", "/v1/auth/passkeys/challenge",
                         {QJsonObject{{"status", 200}, {"body", QJsonObject{{"challenge_id", "pk_1"}, {"options", QJsonObject()}}}}});
        // The maker stays in the state after this pass, so it keeps its own copy of the function
        // and not a reference into the table.
        state.signInArea().setAuthenticatorMaker([fail = c.fail](const QString&) {
            return std::make_unique<ScriptedAuthenticator>(fail);
        });
        clickNamed(QStringLiteral("Sign in with a passkey"));
        ASSERT_TRUE(test::waitUntil([&] { return !screen->busy(); }, patience));
        EXPECT_EQ(formText(), QString::fromUtf8(c.message));
        // The log was cleared at the start of the pass, so its first entry is the challenge.
        const QJsonObject asked = standin().requests().first().toObject();
        EXPECT_EQ(asked.value("path").toString(), QStringLiteral("/v1/auth/passkeys/challenge"));
        EXPECT_FALSE(asked.value("body").toObject().contains("email"));
    }
}

TEST_F(LoginScreenTest, GoogleAgreementOpensRegistrationWithTheToken) {
    open();
    // The answers are used in order: the first googleSignIn() call gets "agreement_required" and
    // the second "google_not_configured".
    standin().script("POST", "/v1/auth/google",
                     {refusal(403, "agreement_required", "Agree"),
                      refusal(503, "google_not_configured", "No")});
    // Called directly with a token, which leaves the browser out; run() returns when the task has
    // finished.
    test::run(screen->googleSignIn(QStringLiteral("id-token")));
    auto* registration = qobject_cast<RegisterScreen*>(navigator->top());
    ASSERT_NE(registration, nullptr) << formText().toStdString();
    EXPECT_EQ(registration->webToken(), QStringLiteral("id-token"));
    // Registration reached from the form is told apart from the one opened through the entry's
    // showSignUp(), where fromWelcome() is true.
    EXPECT_FALSE(registration->fromWelcome());
    // Back to the same form, which must be ready for another attempt.
    navigator->pop();
    test::drainEvents();
    test::run(screen->googleSignIn(QStringLiteral("id-token")));
    EXPECT_EQ(formText(), QStringLiteral("Google Sign-In isn't available yet"));
    EXPECT_FALSE(screen->busy());
}

TEST_F(LoginScreenTest, PasskeySignInAsksForTheTypedAddressOnly) {
    struct Case {
        const char* typed;
        bool sendsEmail;
        const char* message;   // "" when the shell is reached
    };
    // An address with an "@" is sent along with the challenge; "no-at-sign" is left out but the
    // request is still made. Only the first account signs in, and the other two end with the same
    // message.
    const Case cases[] = {
        {"passkey@orvane.example", true, ""},
        {"no-at-sign", false, "No passkey matched. Sign in with your password"},
        {"demo@orvane.example", true, "No passkey matched. Sign in with your password"},   // holds no passkey
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        standin().reset();
        // Opened anew for each case, because a successful pass puts the shell in place of the
        // form.
        open();
        state.signInArea().setAuthenticatorMaker([](const QString& email) { return std::make_unique<DevPasskeyAuthenticator>(email); });
        type(email(), QString::fromUtf8(c.typed));
        clickNamed(QStringLiteral("Sign in with a passkey"));
        // The shell is asked about first: once it is reached the form may be gone, and busy() and
        // formText() read the form. The expectation below keeps to the same order.
        ASSERT_TRUE(test::waitUntil([&] { return reachedShell() || (!screen->busy() && !formText().isEmpty()); }, patience));
        EXPECT_EQ(reachedShell() ? QString() : formText(), QString::fromUtf8(c.message));
        const QJsonObject asked = standin().requests().first().toObject();
        EXPECT_EQ(asked.value("path").toString(), QStringLiteral("/v1/auth/passkeys/challenge"));
        EXPECT_EQ(asked.value("body").toObject().contains("email"), c.sendsEmail);
        // Only the successful case signs in; it signs out so that the next case starts from the
        // same state.
        if (reachedShell()) test::run(state.signOutApp());
        delete navigator;
        test::drainEvents();
    }
}

// Google in the browser, the browser played against the stand-in's Google.
class GoogleLoginTest : public LoginScreenTest {
protected:
    void SetUp() override {
        LoginScreenTest::SetUp();
        const QString google = standin().url().toString() + QStringLiteral("/google");
        Site::overrideGoogleForTests(google + QStringLiteral("/o/oauth2/v2/auth"), google + QStringLiteral("/token"));
    }
    void TearDown() override {
        Site::overrideGoogleForTests({}, {});
        LoginScreenTest::TearDown();
    }
    GoogleBrowserSheet* sheet() { return window.findChild<GoogleBrowserSheet*>(); }
    // Shows that the exchange has begun, which is the moment the cancel test waits for.
    bool tokenAsked() {
        return standin().sentCount({}, QStringLiteral("/google/token")) > 0;

    }
    void startGoogle() {
        open();
        clickNamed(QStringLiteral("Continue with Google"));
        ASSERT_TRUE(test::waitUntil([&] { return sheet() != nullptr; }, patience));
        // The form stays busy as long as the browser has its turn, unlike during the code sheet.
        EXPECT_TRUE(screen->busy());
    }
    // A control of the sheet, once its entrance has finished and it shows.
    QWidget* sheetControl(const QString& name) {
        // The result of the wait is not needed: if it times out the lookup below gives null, which
        // the caller's check reports.
        test::waitUntil([&] { return test::findNamed(window, name) != nullptr; }, patience);
        return test::findNamed(window, name);
    }

    test::BrowserPlayer browser;
};

TEST_F(GoogleLoginTest, TheSeedAccountReachesTheShellThroughTheBrowser) {
    startGoogle();
    EXPECT_NE(sheetControl(QStringLiteral("Open the page again")), nullptr);
    // The page is what the user's tab shows at the end; 200 means that the app answered the
    // browser.
    const test::BrowserPage page = browser.signInAs(seedEmail);
    EXPECT_EQ(page.status, 200);
    ASSERT_TRUE(test::waitUntil([&] { return reachedShell(); }, patience)) << formText().toStdString();
    // The sheet and the account's data may settle a little after the shell appears, so each has a
    // wait of its own.
    EXPECT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }, patience));
    EXPECT_TRUE(test::waitUntil([&] { return state.accounts().accountEmail() == seedEmail; }, patience));
}

TEST_F(GoogleLoginTest, AGoogleAccountWithASecondFactorAsksForItsCode) {
    startGoogle();
    EXPECT_EQ(browser.signInAs(twoFactorEmail).status, 200);
    ASSERT_TRUE(test::waitUntil([&] { return codeSheet() != nullptr; }, patience)) << formText().toStdString();
    // Google's part is over here, so the form is idle again although the account is not signed in
    // until the code is right.
    EXPECT_FALSE(screen->busy());
    EXPECT_FALSE(reachedShell());
    QTest::keyClicks(codeSheet()->codeInput()->editor(), QStringLiteral("123456"));
    ASSERT_TRUE(test::waitUntil([&] { return reachedShell(); }, patience)) << formText().toStdString();
    EXPECT_TRUE(state.signedIn());
}

TEST_F(GoogleLoginTest, CancelDuringTheExchangeShowsNothingAndTheTabSaysSo) {
    // Holds back the token answer, so that the cancel falls in the middle of the exchange; the
    // advance() further down lets it go.
    standin().control(QStringLiteral("google/token"), QJsonObject{{"delay_ms", 5000}});
    startGoogle();
    // send() does not wait for the page, since the tab gets its answer only after the cancel.
    test::PendingPage tab = browser.send(browser.consent(seedEmail));
    // Cancelling before the token is asked for would test a different moment, so the request has
    // to be in the log first.
    ASSERT_TRUE(test::waitUntil([&] { return tokenAsked(); }, patience));
    click(sheetControl(QStringLiteral("Cancel")));
    ASSERT_TRUE(test::waitUntil([&] { return !screen->busy(); }, patience));
    EXPECT_TRUE(formText().isEmpty());
    // Released only after the form has gone idle: the late answer must change the tab's text but
    // not sign the user in.
    standin().advance(std::chrono::milliseconds(5000));
    EXPECT_TRUE(tab.wait().text().contains(QStringLiteral("The app stopped waiting for this sign-in.")));
    test::drainEvents();
    EXPECT_FALSE(reachedShell());
    EXPECT_FALSE(state.signedIn());
}

TEST_F(GoogleLoginTest, FiveMinutesWithoutAnAnswerTimeOut) {
    startGoogle();
    // The clock may move only once the wait for the browser is under way, or the five minutes
    // would pass before they are being counted.
    browser.waitForOpened();
    // Moves the test clock, so no real minutes go by.
    clock.advance(std::chrono::minutes(5));
    ASSERT_TRUE(test::waitUntil([&] { return !screen->busy(); }, patience));
    EXPECT_EQ(formText(), QStringLiteral("Google sign-in timed out. Try again when you are ready."));
    EXPECT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }, patience));
}

TEST_F(GoogleLoginTest, ANewGoogleAccountGoesOnToRegistrationWithItsToken) {
    const QString newcomer = QStringLiteral("newcomer@orvane.example");
    standin().control(QStringLiteral("google/authorize"), QJsonObject{{"email", newcomer}});
    startGoogle();
    EXPECT_EQ(browser.signInAs(newcomer).status, 200);
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<RegisterScreen*>(navigator->top()) != nullptr; }, patience))
        << formText().toStdString();
    const auto* registration = qobject_cast<RegisterScreen*>(navigator->top());
    ASSERT_TRUE(registration->webToken().has_value());
    // Reads the address out of the token itself, which shows that registration got this account's
    // token and not just some text.
    EXPECT_EQ(GoogleDesktopAuth::claimsOf(*registration->webToken())->value("email").toString(), newcomer);
    EXPECT_FALSE(screen->busy());
}

}  // namespace

// An answer the program cannot read ends the attempt on the form, worded for the user, and the
// form stays ready: the next attempt, answered properly, signs in.
TEST_F(LoginScreenTest, UnreadableSignInAnswersAreToldOnTheForm) {
    struct Case {
        const char* name;
        QJsonObject answer;
    };
    // The first answer is not JSON at all; the second is valid JSON whose access token is a number
    // where a text belongs, so it fails only when the fields are read.
    const Case cases[] = {
        {"not JSON", QJsonObject{{"raw", "<html>signed in</html>"}, {"content_type", "text/html"}}},
        {"token not a text", QJsonObject{{"body", QJsonObject{{"access_token", 7}, {"refresh_token", "r"}, {"expires_in", 900}}}}},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin().reset();
        standin().script("POST", "/v1/auth/login", {c.answer});
        signInWith(seedEmail, seedPassword);
        ASSERT_TRUE(test::waitUntil([&] { return !screen->busy() && !formText().isEmpty(); }, patience));
        EXPECT_EQ(formText(), QStringLiteral("Something went wrong."));
        // A half-read answer must not leave a session behind, even though the service meant to
        // accept the sign-in.
        EXPECT_FALSE(state.signedIn());
        EXPECT_FALSE(reachedShell());
        EXPECT_TRUE(signInButton()->isEnabled());
    }
    click(signInButton());
    EXPECT_TRUE(test::waitUntil([&] { return reachedShell(); }, patience));
}
