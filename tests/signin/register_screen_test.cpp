#include "signin/register_screen.h"

#include "api/api_config.h"
#include "platform/launcher.h"
#include "shell/app_shell.h"
#include "signin/google_browser_sheet.h"
#include "signin/login_screen.h"
#include "signin/password_strength.h"
#include "signin/two_factor_code_sheet.h"
#include "state/accounts_area.h"
#include "support/accessible.h"
#include "util/detach.h"
#include "support/scoped_window_fixture.h"
#include "widgets/app_text_field.h"
#include "widgets/code_input.h"
#include "widgets/consent_boxes.h"
#include "widgets/date_of_birth_field.h"
#include "widgets/field_error.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/press_scale.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::chrono::seconds registerPatience{10};
// Old enough for the form to accept. It has a one-digit month and day, so the test of the sent
// body also sees the zero padding.
const QDate registerGrownUp(1990, 3, 7);

// The details key is added only if there is something in it, so a refusal without details lacks
// the key altogether and does not carry an empty object.
QJsonObject registerRefusal(int status, const char* code, const char* message, QJsonObject details = {}) {
    QJsonObject error{{"code", code}, {"message", message}};
    if (!details.isEmpty()) error.insert("details", details);
    return QJsonObject{{"status", status}, {"body", QJsonObject{{"error", error}}}};
}

// Titles and addresses are derived from the key: "cookies" becomes "cookies document", with an
// address ending in /cookies. A test can thus tell which document was opened.
QJsonObject legalAnswer(const QStringList& keys) {
    QJsonArray documents;
    for (const QString& key : keys)
        documents.append(QJsonObject{{"key", key}, {"title", key + QStringLiteral(" document")}, {"url", "https://www.orvane.example/" + key}});
    return QJsonObject{{"status", 200}, {"body", QJsonObject{{"documents", documents}}}};
}

}  // namespace

TEST(PasswordStrength, ScoresLengthMixedCaseAndDigitsOrSymbols) {
    struct Case { const char* password; int score; const char* label; };
    // One point each for eight or more characters, for mixed case, and for a digit or symbol.
    // "Abcdefg1" earns all three, "Abc1" misses the length and gets 2, and "abc" followed by a
    // quote mark gets 1 for the symbol. Capitals alone are not mixed case, so "ABC" scores 0, and
    // a score of 0 has no label.
    const Case cases[] = {
        {"Abcdefg1", 3, "Strong password"}, {"abcdefgh", 1, "Weak password"}, {"Abc1", 2, "Good password"},
        {"abc", 0, ""}, {"ABC", 0, ""}, {"abc\"", 1, "Weak password"}, {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        const PasswordStrength strength = PasswordStrength::of(QString::fromUtf8(c.password));
        EXPECT_EQ(strength.score, c.score);
        EXPECT_EQ(strength.label, QString::fromUtf8(c.label));
    }
}

// Fixture whose helpers reach the form's parts by type and position. Nothing exists until a test
// calls open(), because tests need to script the legal documents before the screen asks for them.
class RegisterScreenTest : public test::ScopedWindowTest {
protected:
    void SetUp() override {
        test::ScopedWindowTest::SetUp();
        window.resize(900, 1000);
    }
    void TearDown() override {
        window.hide();
        test::drainEvents();
        test::ScopedWindowTest::TearDown();
    }

    // token is a Google token carried over from an earlier step. Passing false for
    // waitForDocuments is for a test that holds the documents back; waiting there would use up the
    // whole patience.
    RegisterScreen* open(bool fromWelcome = false, std::optional<QString> token = std::nullopt, bool waitForDocuments = true) {
        root = new Navigator(new QWidget);
        window.layout()->addWidget(root);
        window.show();
        // The screen is pushed over a plain bottom page, so the stack is two deep while it is
        // open. The depth checks below count from that.
        screen = new RegisterScreen(fromWelcome, std::move(token));
        root->push(screen);
        test::drainEvents();
        if (waitForDocuments) test::waitUntil([&] { return screen->documents().has_value(); }, registerPatience);
        return screen;
    }
    // Position follows the order in which the screen's text fields are found: name, email,
    // password. A new AppTextField placed before one of them shifts the indexes, and at() requires
    // the index to exist.
    AppTextField* field(int index) { return screen->findChildren<AppTextField*>().at(index); }
    AppTextField* name() { return field(0); }
    AppTextField* email() { return field(1); }
    AppTextField* password() { return field(2); }
    // Goes by what is on show: a message kept in a hidden line reads as empty.
    QString errorOf(AppTextField* f) { return f->errorLine()->isVisible() ? f->errorLine()->message() : QString(); }
    // Error lines that sit inside a text field or the date field are skipped, which leaves the
    // screen's own: 0 is the consent line and 1 the form line. The date field is matched by its
    // class name as a string, so renaming that class would compile and still shift these indexes.
    FieldError* line(int index) {
        QList<FieldError*> own;
        for (FieldError* l : screen->findChildren<FieldError*>())
            if (!qobject_cast<AppTextField*>(l->parentWidget()) && !l->parentWidget()->inherits("DateOfBirthField")) own << l;
        return own.at(index);
    }
    QString consentText() { return line(0)->isVisible() ? line(0)->message() : QString(); }
    QString formText() { return line(1)->isVisible() ? line(1)->message() : QString(); }
    ConsentBoxes* consents() { return screen->findChild<ConsentBoxes*>(); }
    // Also works before the service has answered, as the boxes already hold documents to show by
    // then.
    void tickAll() {
        // A copy: a tick may hand the boxes their documents again.
        const QList<LegalDocument> documents = consents()->documents();
        for (const LegalDocument& document : documents) click(consents()->box(document.key));
    }
    // A null widget fails the test here but ends only this helper, so the steps after the call
    // still run.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        test::drainEvents();
    }
    // The blanks around the name are deliberate: tests expect "Ada Lovelace" to be shown and sent.
    // The consent boxes are not touched; tickAll() is a separate step.
    void fill(const QString& address, const QString& secret) {
        name()->setText(QStringLiteral("  Ada Lovelace "));
        screen->setDateOfBirth(registerGrownUp);
        email()->setText(address);
        password()->setText(secret);
    }
    int requestsTo(const QString& path) {
        return standin().sentCount({}, path);
    }
    QJsonObject lastBodyTo(const QString& path) {
        return standin().lastSent({}, path).value("body").toObject();
    }
    // The name the account was renamed with, once the rename has been sent.
    std::optional<QString> sentName() {
        // No rename yet gives nullopt, which stays distinct from a rename to an empty name. Of
        // several renames the first is read.
        const QList<QJsonObject> renames = standin().sent(QStringLiteral("PATCH"), QStringLiteral("/v1/account"));
        if (renames.isEmpty()) return std::nullopt;
        return renames.constFirst().value("body").toObject().value("name").toString();

    }
    // Depth 1 means the shell replaced the whole stack, so there is no sign-in page left to go
    // back to.
    bool reachedShell() { return qobject_cast<AppShell*>(root->top()) != nullptr && root->depth() == 1; }
    // A signed-in answer of the stand-in as its sign-in routes give it, to script another route with.
    QJsonObject sessionAnswer() {
        QNetworkAccessManager network;
        QNetworkRequest request(standin().url().resolved(QUrl(QStringLiteral("/v1/auth/login"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject body{{"email", "demo@orvane.example"}, {"password", "demo-password"}};
        std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Skips the loop for a reply that is already finished, since its signal would not come a
        // second time.
        if (!reply->isFinished()) loop.exec();
        return QJsonObject{{"status", 200}, {"body", QJsonDocument::fromJson(reply->readAll()).object()}};
    }

    Navigator* root = nullptr;
    RegisterScreen* screen = nullptr;
};

TEST_F(RegisterScreenTest, TheMeterFollowsThePasswordAndTheLengthIsCheckedLocally) {
    open();
    auto* meter = screen->findChild<PasswordStrengthMeter*>();
    ASSERT_NE(meter, nullptr);
    EXPECT_FALSE(meter->isVisible());
    QTest::keyClicks(password()->editor(), QStringLiteral("abc"));
    EXPECT_TRUE(meter->isVisible());   // three empty bars, no label
    EXPECT_EQ(meter->labelText(), QString());
    // Typed after "abc", this makes eight lower-case letters: the length point alone, hence weak.
    QTest::keyClicks(password()->editor(), QStringLiteral("defgh"));
    EXPECT_EQ(meter->labelText(), QStringLiteral("Weak password"));

    tickAll();
    // Everything else is valid and ticked, so the 201 characters are the only reason left to
    // refuse.
    fill(QStringLiteral("new@orvane.example"), QString(201, u'a'));
    test::run(screen->create());
    EXPECT_EQ(errorOf(password()), QStringLiteral("Password must be 200 characters or fewer"));
    EXPECT_EQ(requestsTo("/v1/auth/register"), 0);
    // 200 characters go to the service.
    standin().script("POST", "/v1/auth/register", {registerRefusal(400, "invalid_email", "No")});
    // Exactly at the limit, so the request goes out. The scripted refusal keeps the form from
    // going on to create an account.
    password()->setText(QString(200, u'a'));
    test::run(screen->create());
    EXPECT_EQ(requestsTo("/v1/auth/register"), 1);
}

TEST_F(RegisterScreenTest, BeforeTheDocumentsLoadNothingIsSentEvenWithEveryBoxTicked) {
    // A minute's delay outlasts the test, so the documents stay unloaded throughout.
    standin().script("GET", "/v1/legal", {QJsonObject{{"status", 200}, {"delay_ms", 60000}, {"body", QJsonObject()}}});
    open(false, std::nullopt, false);
    ASSERT_FALSE(screen->documents().has_value());
    tickAll();
    fill(QStringLiteral("new@orvane.example"), QStringLiteral("Abcdefg1"));
    test::run(screen->create());
    EXPECT_EQ(consentText(), QStringLiteral("Tick all three boxes to continue"));
    // Google sign-up is held to the same consent check, even with a token already in hand.
    test::run(screen->googleSignUp(QStringLiteral("id-token")));
    EXPECT_EQ(consentText(), QStringLiteral("Tick all three boxes to continue"));
    // Counts cannot be negative, so a sum of 0 proves that neither route was asked.
    EXPECT_EQ(requestsTo("/v1/auth/register") + requestsTo("/v1/auth/google"), 0);
}

TEST_F(RegisterScreenTest, FourDocumentsStillAskForAllThreeAndATitleOpensWithoutTicking) {
    standin().script("GET", "/v1/legal", {legalAnswer({"terms", "refunds", "privacy", "cookies"})});
    open();
    ASSERT_EQ(consents()->documents().size(), 4);
    // Three of the four are ticked. The message still speaks of three boxes, because its wording
    // is fixed while the check covers the listed documents.
    click(consents()->box("terms"));
    click(consents()->box("refunds"));
    click(consents()->box("privacy"));
    fill(QStringLiteral("new@orvane.example"), QStringLiteral("Abcdefg1"));
    test::run(screen->create());
    EXPECT_EQ(consentText(), QStringLiteral("Tick all three boxes to continue"));
    EXPECT_EQ(screen->accepted(), (QStringList{"terms", "refunds", "privacy"}));
    // The title opens its document and ticks nothing.
    std::vector<std::string> opened;
    // The opener stands in for the system browser and records the address. It holds a reference to
    // the local vector, so it has to be removed before the test ends.
    Launcher::setOpener([&](const std::string& url, std::string&) {
        opened.push_back(url);
        return true;
    });
    click(consents()->link("cookies"));
    // EXPECT and not ASSERT, so that a failure here still reaches the line that removes the
    // opener.
    EXPECT_TRUE(test::waitUntil([&] { return !opened.empty(); }, registerPatience));
    Launcher::setOpener({});
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.orvane.example/cookies"});
    EXPECT_FALSE(screen->accepted().contains("cookies"));
    click(consents()->box("cookies"));
    EXPECT_EQ(consentText(), QString());   // every listed one ticked: the error goes
}

TEST_F(RegisterScreenTest, MissingAgreementsUntickThoseBoxesAndReloadTheDocuments) {
    open();
    tickAll();
    fill(QStringLiteral("new@orvane.example"), QStringLiteral("Abcdefg1"));
    // The first refusal names the missing agreement in its details, the second names none. The two
    // take different paths through the screen.
    standin().script("POST", "/v1/auth/register",
                     {registerRefusal(403, "agreement_required", "Accept them", {{"missing", QJsonArray{"privacy"}}}),
                      registerRefusal(403, "agreement_required", "Accept the new terms first")});
    test::run(screen->create());
    EXPECT_EQ(consentText(), QStringLiteral("Tick the boxes below to continue"));
    EXPECT_EQ(screen->accepted(), (QStringList{"terms", "refunds"}));
    // Asks the box itself through accessibility, since accepted() alone would not show that the
    // tick on screen has gone.
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(consents()->box("privacy"))->state().checked);
    test::drainEvents();
    EXPECT_EQ(consents()->documents().size(), 3);   // asked again; the list stays

    click(consents()->box("privacy"));
    test::run(screen->create());
    // With no agreement named there is no box to untick, so the service's message goes to the form
    // line.
    EXPECT_EQ(formText(), QStringLiteral("Accept the new terms first"));
    EXPECT_FALSE(screen->busy());
}

TEST_F(RegisterScreenTest, ATakenAddressOffersSignInAndRefusalsLandOnTheirFields) {
    struct Case { const char* code; const char* email; const char* password; const char* date; };
    // Each row expects one field to complain and the other two to be empty. As the screen is
    // reused for all rows, this also proves that the previous row's error was cleared. The
    // service's message is "No" each time, so the texts come from the client.
    const Case cases[] = {
        {"too_young", "", "", "You need to be 13 or older to use Orvane Cloud."},
        {"invalid_date_of_birth", "", "", "That date of birth doesn't look right."},
        {"invalid_email", "That address doesn't look real", "", ""},
        {"password_too_long", "", "Password must be 200 characters or fewer", ""},
    };
    open();
    tickAll();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        fill(QStringLiteral("new@orvane.example"), QStringLiteral("Abcdefg1"));
        standin().script("POST", "/v1/auth/register", {registerRefusal(400, c.code, "No")});
        test::run(screen->create());
        EXPECT_EQ(errorOf(email()), QString::fromUtf8(c.email));
        EXPECT_EQ(errorOf(password()), QString::fromUtf8(c.password));
        auto* date = screen->findChild<DateOfBirthField*>();
        EXPECT_EQ(date->errorText().value_or(QString()), QString::fromUtf8(c.date));
    }
    fill(QStringLiteral("demo@orvane.example"), QStringLiteral("Abcdefg1"));
    test::run(screen->create());
    EXPECT_EQ(errorOf(email()), QStringLiteral("That email already has an account"));
    ASSERT_NE(email()->errorLine()->actionButton(), nullptr);
    // The email error carries a button of its own, which leads to signing in instead.
    click(email()->errorLine()->actionButton());
    EXPECT_NE(root->top(), screen);   // pushed by the sign-in form: back to it
}

TEST_F(RegisterScreenTest, ANewAccountConfirmsItsAddressKeepsItsNameAndReachesTheShell) {
    open();
    tickAll();
    fill(QStringLiteral("ada@orvane.example"), QStringLiteral("Abcdefg1"));
    // create() does not finish until the code sheet has closed, so running it to the end here
    // would block before the sheet could be checked.
    detach(screen->create(), QStringLiteral("test"));   // waits for the code sheet
    ASSERT_TRUE(test::waitUntil([&] { return window.findChild<TwoFactorCodeSheet*>() != nullptr; }, registerPatience));
    const QJsonObject sent = lastBodyTo("/v1/auth/register");
    EXPECT_EQ(sent.value("agreements").toArray(), (QJsonArray{"terms", "refunds", "privacy"}));
    EXPECT_EQ(sent.value("date_of_birth").toString(), QStringLiteral("1990-03-07"));
    auto* sheet = window.findChild<TwoFactorCodeSheet*>();
    ASSERT_NE(sheet, nullptr);
    QStringList texts;
    for (const StyledText* text : sheet->findChildren<StyledText*>()) texts << text->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Confirm your email")));
    EXPECT_TRUE(texts.contains(QStringLiteral("We sent a 6-digit code to ada@orvane.example.")));
    // Shown without the blanks that were typed around it.
    EXPECT_EQ(state.accounts().accountName(), QStringLiteral("Ada Lovelace"));
    // The name travels in a request of its own after registration, and the sheet may be up before
    // that has been sent.
    ASSERT_TRUE(test::waitUntil([&] { return sentName().has_value(); }, registerPatience));
    EXPECT_EQ(sentName(), QStringLiteral("Ada Lovelace"));
    // Closing the sheet unconfirmed still goes on.
    ASSERT_NE(ModalRoute::of(sheet), nullptr);
    // Dismissing the sheet is not a failure of sign-up: the shell follows, with the address still
    // unverified.
    ModalRoute::of(sheet)->close();
    ASSERT_TRUE(test::waitUntil([&] { return reachedShell(); }, registerPatience));
    EXPECT_FALSE(state.accounts().emailVerified());
}

TEST_F(RegisterScreenTest, TheTypedNameShowsAtOnceEvenWhenTheServiceFailsToKeepIt) {
    open();
    tickAll();
    fill(QStringLiteral("grace@orvane.example"), QStringLiteral("Abcdefg1"));
    // Only the rename fails; the registration before it is answered normally.
    standin().script("PATCH", "/v1/account", {registerRefusal(500, "server_error", "Down")});
    detach(screen->create(), QStringLiteral("test"));
    ASSERT_TRUE(test::waitUntil([&] { return window.findChild<TwoFactorCodeSheet*>() != nullptr; }, registerPatience));
    EXPECT_EQ(state.accounts().accountName(), QStringLiteral("Ada Lovelace"));
    // Waits for the account to load as well, because a loaded account without the name could
    // overwrite the typed one. The check after this shows that it does not.
    ASSERT_TRUE(test::waitUntil([&] { return sentName().has_value() && state.accounts().accountLoaded(); }, registerPatience));
    test::drainEvents();
    EXPECT_EQ(sentName(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(state.accounts().accountName(), QStringLiteral("Ada Lovelace"));
    ModalRoute::of(window.findChild<TwoFactorCodeSheet*>())->close();
    ASSERT_TRUE(test::waitUntil([&] { return reachedShell(); }, registerPatience));
    EXPECT_EQ(state.accounts().accountName(), QStringLiteral("Ada Lovelace"));
}

TEST_F(RegisterScreenTest, GoogleSignUpNeedsNoDateAndItsRetryReusesTheCarriedToken) {
    // The screen starts with a Google token from an earlier step, and googleSignUp() without an
    // argument uses it.
    open(false, QStringLiteral("carried-token"));
    EXPECT_NE(test::findNamed(window, QStringLiteral("Nearly there. Tick the boxes, then continue with Google to finish signing in.")),
              nullptr);
    tickAll();
    ApiConfig::setBaseUrlOverride(QStringLiteral("http://127.0.0.1:1"));   // nothing listens
    test::run(screen->googleSignUp());
    ApiConfig::setBaseUrlOverride(standin().url().toString());
    ASSERT_NE(line(1)->actionButton(), nullptr);
    EXPECT_EQ(line(1)->actionButton()->label(), QStringLiteral("Try again"));
    // Scripted only now, so the retry is the request that receives the session.
    standin().script("POST", "/v1/auth/google", {sessionAnswer()});
    click(line(1)->actionButton());
    ASSERT_TRUE(test::waitUntil([&] { return reachedShell(); }, registerPatience));
    // No browser sheet means the retry used the carried token and did not ask for a new one.
    EXPECT_EQ(window.findChild<GoogleBrowserSheet*>(), nullptr);
    EXPECT_EQ(requestsTo("/v1/auth/google"), 1);
    EXPECT_EQ(requestsTo("/v1/account/date-of-birth"), 0);
}

TEST_F(RegisterScreenTest, SignInFromTheWelcomeReplacesTheScreen) {
    open(true);
    click(test::findNamed(window, QStringLiteral("Already have an account? Sign in")));
    test::drainEvents();
    EXPECT_NE(qobject_cast<LoginScreen*>(root->top()), nullptr);
    // The bottom page and the login screen. Had the login been pushed on top of this screen, the
    // depth would be 3.
    EXPECT_EQ(root->depth(), 2);
}
