#include "signin/date_of_birth_gate.h"

#include "api/api_config.h"
#include "app/root_frame.h"
#include "models/date_of_birth.h"
#include "signin/date_of_birth_screen.h"
#include "state/accounts_area.h"
#include "state/sign_in_area.h"
#include "support/accessible.h"
#include "support/scoped_window_fixture.h"
#include "widgets/app_text_button.h"
#include "widgets/date_of_birth_field.h"
#include "widgets/navigator.h"
#include "widgets/primary_button.h"
#include "widgets/shortcut_bus.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr std::chrono::seconds gatePatience{10};
const QString birthdayEmail = QStringLiteral("birthday@orvane.example");

}  // namespace

TEST(DateOfBirthAge, ThirteenFromTheBirthdayItselfComparedByMonthAndDay) {
    // oldEnough() gets only the birth date; the day it is compared with is set through this clock.
    TestClock clock;
    struct Case { QDate today; QDate birth; bool oldEnough; };
    // Month and day decide once the years differ by 13: on 28 February 2025 a birth on 29 February
    // 2012 still counts as 12, because the 28th comes before the 29th, and 1 March makes it 13.
    const Case cases[] = {
        {QDate(2025, 3, 1), QDate(2012, 3, 1), true},     // the 13th birthday is today
        {QDate(2025, 3, 1), QDate(2012, 3, 2), false},    // ...tomorrow
        {QDate(2025, 2, 28), QDate(2012, 2, 29), false},  // a leap-day birthday waits for 1 March
        {QDate(2025, 3, 1), QDate(2012, 2, 29), true},
        {QDate(2024, 2, 29), QDate(2011, 2, 28), true},
        {QDate(2024, 2, 29), QDate(2011, 3, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.today.toString(Qt::ISODate) + QStringLiteral(" / ") + c.birth.toString(Qt::ISODate)).toStdString());
        // Noon keeps the instant well inside the day, so a shift of an hour cannot change the
        // date.
        clock.setNow(c.today.startOfDay().addSecs(12 * 3600));
        EXPECT_EQ(DateOfBirth::oldEnough(c.birth), c.oldEnough);
    }
}

class DateOfBirthGateTest : public test::ScopedWindowTest {
protected:
    void SetUp() override {
        test::ScopedWindowTest::SetUp();
        window.resize(900, 800);
        RootFrame root = buildRootFrame(state, new QWidget);
        navigator = root.navigator;
        window.layout()->addWidget(root.frame);
        window.show();
        test::drainEvents();
        // The gate is built inside the root frame, so it can be looked up only after the frame is
        // in the window.
        gate = window.findChild<DateOfBirthGate*>();
    }
    void TearDown() override {
        ApiConfig::setBaseUrlOverride(standin().url().toString());
        if (state.signedIn()) test::run(state.signOutApp());
        window.hide();
        test::drainEvents();
        test::ScopedWindowTest::TearDown();
    }
    void signIn(const QString& email) {
        test::run(state.signInArea().signIn(email, QStringLiteral("demo-password")));
        test::drainEvents();
    }
    // Looked up on each call, so a pointer from before the gate changed is not used again.
    DateOfBirthScreen* screen() const { return gate ? gate->findChild<DateOfBirthScreen*>() : nullptr; }
    int dateRequests() {
        return standin().sentCount({}, QStringLiteral("/v1/account/date-of-birth"));

    }
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        test::drainEvents();
    }

    Navigator* navigator = nullptr;
    DateOfBirthGate* gate = nullptr;
};

TEST_F(DateOfBirthGateTest, CoversEveryRouteUntilTheDateIsGiven) {
    ASSERT_NE(gate, nullptr);
    auto* earlier = new QWidget;
    navigator->push(earlier);   // pushed before the flag was set
    test::drainEvents();
    EXPECT_FALSE(gate->closed());

    signIn(birthdayEmail);
    ASSERT_TRUE(gate->closed());
    ASSERT_NE(screen(), nullptr);
    // The navigator as a whole is hidden, which hides the page pushed earlier too: isVisible() is
    // false under a hidden ancestor.
    EXPECT_FALSE(navigator->isVisible());
    EXPECT_FALSE(earlier->isVisible());
    EXPECT_NE(test::findNamed(window, QStringLiteral("Signed in as birthday@orvane.example")), nullptr);

    // Too young: "Continue" sends nothing.
    screen()->setDate(QDate(2012, 3, 2));
    // The age error shows as soon as the date is set, before "Continue". It relies on the
    // fixture's clock standing before 2 March 2025, the 13th birthday for this date.
    auto* field = screen()->findChild<DateOfBirthField*>();
    EXPECT_EQ(field->errorText(), QStringLiteral("You need to be 13 or older to use Orvane Cloud."));
    click(test::findNamed(window, QStringLiteral("Continue")));
    EXPECT_EQ(dateRequests(), 0);

    screen()->setDate(QDate(1990, 3, 7));
    EXPECT_EQ(field->errorText(), std::nullopt);
    click(test::findNamed(window, QStringLiteral("Continue")));
    ASSERT_TRUE(test::waitUntil([&] { return !gate->closed(); }, gatePatience));
    EXPECT_EQ(dateRequests(), 1);
    EXPECT_FALSE(state.accounts().dateOfBirthRequired());
    EXPECT_TRUE(earlier->isVisible());
}

TEST_F(DateOfBirthGateTest, ContinueWithoutADateAsksForOneAndRefusalsAreWorded) {
    signIn(birthdayEmail);
    ASSERT_NE(screen(), nullptr);
    auto* field = screen()->findChild<DateOfBirthField*>();
    screen()->submit();
    EXPECT_EQ(field->errorText(), QStringLiteral("Enter your date of birth"));

    struct Case { const char* code; const char* text; };
    const Case cases[] = {
        {"too_young", "You need to be 13 or older to use Orvane Cloud."},
        {"invalid_date_of_birth", "That date of birth doesn't look right."},
        {"date_of_birth_locked", "Your date of birth is already set. Contact support to change it."},
        {"something_else", "The service's own words"},
    };
    // Set once for the whole loop: a refusal must leave the date in place, or the next submit()
    // would ask for one.
    screen()->setDate(QDate(1990, 3, 7));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The message is the same in each case, so only the unknown code may show it; the three
        // known codes must bring the form's own wording.
        const QJsonObject error{{"code", c.code}, {"message", "The service's own words"}};
        standin().script("PUT", "/v1/account/date-of-birth", {QJsonObject{{"status", 400}, {"body", QJsonObject{{"error", error}}}}});
        screen()->submit();
        ASSERT_TRUE(test::waitUntil([&] { return !screen()->saving(); }, gatePatience));
        EXPECT_EQ(field->errorText(), QString::fromUtf8(c.text));
        EXPECT_TRUE(gate->closed());
    }
}

TEST_F(DateOfBirthGateTest, TheApplicationsKeysAnswerRightAfterTheGateOpens) {
    int fired = 0;
    QObject owner;
    ShortcutBus::instance().publish(&owner, {{QKeyCombination(Qt::ControlModifier, Qt::Key_K), [&] { ++fired; }}});
    signIn(birthdayEmail);
    ASSERT_TRUE(gate->closed());
    screen()->setDate(QDate(1990, 3, 7));
    click(test::findNamed(window, QStringLiteral("Continue")));
    ASSERT_TRUE(test::waitUntil([&] { return !gate->closed(); }, gatePatience));
    test::drainEvents();
    // A shortcut starts from the focused widget, so focus has to be back inside the gate's child
    // once the date screen is gone.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused == gate->child() || gate->child()->isAncestorOf(focused));
    QTest::keyClick(focused, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(fired, 1);
    // The handler holds `fired` by reference, so it is withdrawn while that local still exists.
    ShortcutBus::instance().withdraw(&owner);
}

TEST_F(DateOfBirthGateTest, SigningOutOpensTheGateEvenWithoutTheService) {
    signIn(birthdayEmail);
    ASSERT_TRUE(gate->closed());
    ApiConfig::setBaseUrlOverride(QStringLiteral("http://127.0.0.1:1"));   // nothing listens
    click(test::findNamed(window, QStringLiteral("Sign out")));
    ASSERT_TRUE(test::waitUntil([&] { return !gate->closed(); }, gatePatience));
    EXPECT_FALSE(state.signedIn());
}

TEST_F(DateOfBirthGateTest, AnAccountWithItsDateNeverSeesTheGate) {
    signIn(QStringLiteral("demo@orvane.example"));
    // Without this check a failed sign-in would also leave the gate open and pass the test.
    EXPECT_TRUE(state.signedIn());
    EXPECT_FALSE(gate->closed());
}
