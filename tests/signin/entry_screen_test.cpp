/*
 * Exercises the entry screen, which shows the welcome and the sign-in form side by side in a wide
 * window and only one of them in a narrow one. The fixture's open() places it in a root navigator,
 * while the wide layout has a second navigator, the pane, for its own pages. The tests resize
 * across the breakpoint, step back through both stacks and follow a sign-in to the shell. Much of
 * the checking rests on the depth and top page of the two navigators, and on a pending prompt
 * being kept until one form takes it.
 */
#include "signin/entry_screen.h"

#include "api/rozorodive_api.h"
#include "signin/login_screen.h"
#include "signin/register_screen.h"
#include "signin/welcome_screen.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "support/scoped_window_fixture.h"
#include "support/standin_client_fixture.h"
#include "support/test_clock.h"
#include "theme/reduced_motion.h"
#include "widgets/app_text_button.h"
#include "widgets/navigator.h"
#include "widgets/primary_button.h"
#include "widgets/app_text_field.h"
#include "signin/two_factor_code_sheet.h"
#include "shell/app_shell.h"
#include "support/run_task.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Only the kind is filled in, enough to recognise the prompt after a resize. The test that waits
// for the code sheet adds the challenge, methods and e-mail itself.
PendingPrompt twoFactorPrompt() {
    PendingPrompt prompt;
    prompt.kind = QStringLiteral("login_2fa");
    return prompt;
}

// A page with two fields, so Tab has somewhere to go inside the pane.
QWidget* twoFieldPage(QLineEdit*& first, QLineEdit*& second) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    first = new QLineEdit;
    second = new QLineEdit;
    // Adding the fields to the layout makes them children of the page, so the returned pointers
    // hold only as long as the page does.
    layout->addWidget(first);
    layout->addWidget(second);
    return page;
}

// The entry as a page of the window's root navigator, under the state's scope.
class EntryTest : public test::ScopedWindowTest {
protected:
    void SetUp() override {
        test::ScopedWindowTest::SetUp();
        // The tests read the stack after a single processEvents(), so a page change must not
        // depend on an animation running out. The override is static and outlasts the fixture,
        // hence the reset in TearDown().
        ReducedMotion::overrideForTests(true);
    }
    void TearDown() override {
        window.hide();
        ReducedMotion::overrideForTests(std::nullopt);
        test::ScopedWindowTest::TearDown();
    }

    // Without `below` the entry is the root page and the depth is 1; with it the entry lies on top
    // and the depth is 2, so there is a page to step back to. `navigator` is overwritten, so a
    // test that opens twice deletes the old one first.
    EntryScreen* open(int width, std::optional<PendingPrompt> prompt, bool seen, QWidget* below = nullptr) {
        auto* entry = new EntryScreen(std::move(prompt), seen);
        if (below) {
            navigator = new Navigator(below);
            navigator->push(entry);
        } else {
            navigator = new Navigator(entry);
        }
        window.layout()->addWidget(navigator);
        // Sized before it is shown, so the entry's first layout is already the one for this width.
        window.resize(width, 800);
        window.show();
        // Qt reports a focus widget only in the active window, and the Tab tests depend on it.
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
        return entry;
    }
    void resize(int width) {
        window.resize(width, 800);
        QCoreApplication::processEvents();
    }
    static void press(QWidget* receiver, int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(receiver, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    }

    Navigator* navigator = nullptr;
};

}  // namespace

TEST(EntryLayout, SideBySideFrom1080WhateverWasSeen) {
    struct Case {
        int width;
        bool seen;
        EntryScreen::Layout layout;
    };
    // 1080 is the first side-by-side width, whatever `seen` says. One pixel less leaves room for a
    // single page, and only then does `seen` choose between the welcome and the form.
    const Case cases[] = {
        {1080, false, EntryScreen::Layout::sideBySide},
        {1080, true, EntryScreen::Layout::sideBySide},
        {1079, false, EntryScreen::Layout::welcome},
        {1079, true, EntryScreen::Layout::signIn},
        {400, true, EntryScreen::Layout::signIn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << (c.seen ? " seen" : " first"));
        EXPECT_EQ(EntryScreen::layoutFor(c.width, c.seen), c.layout);
    }
}

TEST_F(EntryTest, ResizingAcrossTheBreakpointSwitchesLayoutsAndKeepsThePrompt) {
    // Half of 1080 is 540, more than the pane's limit of 480, so the pane can reach its full width
    // here.
    EntryScreen* entry = open(1080, twoFactorPrompt(), false);
    ASSERT_EQ(entry->layout(), EntryScreen::Layout::sideBySide);
    ASSERT_NE(entry->pane(), nullptr);
    EXPECT_NE(qobject_cast<LoginScreen*>(entry->pane()->top()), nullptr);
    EXPECT_NE(entry->findChild<WelcomeScreen*>(), nullptr);
    // The pane is at most 480 wide, centred in its half.
    EXPECT_EQ(entry->pane()->width(), EntryScreen::paneMaxWidth);

    resize(1079);
    EXPECT_EQ(entry->layout(), EntryScreen::Layout::welcome);
    // The pane goes away with the wide layout, so a pointer to it must be fetched again after the
    // width crosses the breakpoint.
    EXPECT_EQ(entry->pane(), nullptr);
    EXPECT_EQ(entry->findChildren<LoginScreen*>().size(), 0);
    // No form exists at this point, so the entry itself has to hold the prompt for the one built
    // next.
    ASSERT_TRUE(entry->prompt().has_value());
    EXPECT_EQ(entry->prompt()->kind, QStringLiteral("login_2fa"));

    resize(1360);
    ASSERT_NE(entry->pane(), nullptr);
    ASSERT_EQ(entry->findChildren<LoginScreen*>().size(), 1);
    // The rebuilt form is the one that resumes the prompt.
    const auto* form = entry->findChild<LoginScreen*>();
    ASSERT_TRUE(form->pendingPrompt().has_value());
    EXPECT_EQ(form->pendingPrompt()->kind, QStringLiteral("login_2fa"));
}

TEST_F(EntryTest, NarrowAfterASignOutShowsTheSignInFormAlone) {
    EntryScreen* entry = open(900, std::nullopt, true);
    EXPECT_EQ(entry->layout(), EntryScreen::Layout::signIn);
    EXPECT_EQ(entry->findChildren<LoginScreen*>().size(), 1);
    EXPECT_EQ(entry->findChild<WelcomeScreen*>(), nullptr);
}

TEST_F(EntryTest, ResizingWithinOneLayoutKeepsThePaneAsItIs) {
    EntryScreen* entry = open(1200, std::nullopt, false);
    // Registration makes the pane two pages deep. A pane rebuilt by the resize would be back at
    // one, so the depth shows that it was left alone; 1200 and 1500 are both side by side.
    entry->showSignUp();
    Navigator* pane = entry->pane();
    resize(1500);
    EXPECT_EQ(entry->pane(), pane);
    EXPECT_EQ(pane->depth(), 2);
}

TEST_F(EntryTest, SignUpOpensRegistrationInThePaneAndSignInPopsBackToTheForm) {
    EntryScreen* entry = open(1360, std::nullopt, false);
    Navigator* pane = entry->pane();
    ASSERT_NE(pane, nullptr);
    entry->showSignUp();
    auto* registration = qobject_cast<RegisterScreen*>(pane->top());
    ASSERT_NE(registration, nullptr);
    EXPECT_TRUE(registration->fromWelcome());
    EXPECT_EQ(navigator->depth(), 1);   // the window's own stack is untouched
    // Two more pages bring the pane to four, so showSignIn() has to go down to the form and not
    // just one page back.
    pane->push(new QWidget);
    pane->push(new QWidget);
    entry->showSignIn();
    EXPECT_EQ(pane->depth(), 1);
    EXPECT_NE(qobject_cast<LoginScreen*>(pane->top()), nullptr);
}

TEST_F(EntryTest, TabAndBacktabWrapInsideThePane) {
    // A field beside the entry, where an unguarded Tab would go next.
    auto* outside = new QLineEdit;
    window.layout()->addWidget(outside);
    EntryScreen* entry = open(1360, std::nullopt, false);
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    entry->pane()->push(twoFieldPage(first, second));
    QCoreApplication::processEvents();
    first->setFocus();
    // The steps build on one another, as each key goes to the field focused by then. From the
    // first field Tab reaches the second, the next Tab wraps to the first, Backtab wraps to the
    // second and the last Backtab returns to the first.
    const struct {
        int key;
        QLineEdit* expected;
    } steps[] = {{Qt::Key_Tab, second}, {Qt::Key_Tab, first}, {Qt::Key_Backtab, second}, {Qt::Key_Backtab, first}};
    for (const auto& step : steps) {
        press(QApplication::focusWidget(), step.key);
        EXPECT_EQ(QApplication::focusWidget(), step.expected);
        EXPECT_NE(QApplication::focusWidget(), outside);
    }
}

TEST_F(EntryTest, AltLeftAndTheMouseBackButtonStepBackButEscapeDoesNot) {
    // The page below gives the root navigator a depth of 2. The pane reaches 3 with the form,
    // registration and the two-field page, and each accepted step back takes one page off.
    EntryScreen* entry = open(1360, std::nullopt, false, new QWidget);
    Navigator* pane = entry->pane();
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    entry->showSignUp();
    pane->push(twoFieldPage(first, second));
    QCoreApplication::processEvents();
    first->setFocus();

    press(first, Qt::Key_Escape);
    EXPECT_EQ(pane->depth(), 3);

    press(first, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(pane->depth(), 2);

    // top() is read again for each click, because the step before it removed the page that was
    // there.
    QTest::mouseClick(pane->top(), Qt::BackButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->depth(), 1);

    // With the pane at its form, the page under the entry comes back.
    ASSERT_EQ(navigator->depth(), 2);
    QTest::mouseClick(pane->top(), Qt::BackButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->depth(), 1);
}

namespace {

// A page holding unsaved input: it refuses to close.
class UnsavedPage final : public QWidget {
protected:
    // An ignored close event makes QWidget::close() return false, which is how a page can veto
    // being removed.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

TEST_F(EntryTest, SteppingBackLeavesAPageThatRefusesToClose) {
    EntryScreen* entry = open(1360, std::nullopt, false);
    Navigator* pane = entry->pane();
    auto* page = new UnsavedPage;
    pane->push(page);
    QCoreApplication::processEvents();
    QTest::mouseClick(page, Qt::BackButton);
    QCoreApplication::processEvents();
    // Two pages remain, the form and this one: the refused step must neither drop the page nor
    // skip past it to the one below.
    EXPECT_EQ(pane->depth(), 2);
    EXPECT_EQ(pane->top(), page);
}

TEST_F(EntryTest, TheWelcomeAloneLeadsOnToTheFormInPlaceOfTheEntry) {
    EntryScreen* entry = open(900, std::nullopt, false);
    ASSERT_EQ(entry->layout(), EntryScreen::Layout::welcome);
    AppTextButton* haveAccount = nullptr;
    for (auto* button : entry->findChildren<AppTextButton*>())
        if (button->label() == u"I already have an account") haveAccount = button;
    ASSERT_NE(haveAccount, nullptr);
    QTest::mouseClick(haveAccount, Qt::LeftButton, {}, haveAccount->rect().center());
    QCoreApplication::processEvents();
    // The depth stays at 1 because the form replaces the entry; a push would have made it 2.
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_NE(qobject_cast<LoginScreen*>(navigator->top()), nullptr);
}

namespace {

// Far more than any of these waits needs.
constexpr std::chrono::seconds entryPatience{10};

}  // namespace

// The form inside the entry (in the pane's own navigator when side by side) signs in and hands
// the window's root over to the shell: the entry goes with it.
TEST_F(EntryTest, TheSeedAccountSignsInFromEitherLayoutAndReachesTheShell) {
    struct Case {
        int width;
        EntryScreen::Layout layout;
    };
    const Case cases[] = {{1360, EntryScreen::Layout::sideBySide}, {900, EntryScreen::Layout::signIn}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // `seen` is true so that the 900 case opens on the form; with false it would show the
        // welcome, which has no fields to fill.
        EntryScreen* entry = open(c.width, std::nullopt, true);
        ASSERT_EQ(entry->layout(), c.layout);
        auto* form = entry->findChild<LoginScreen*>();
        ASSERT_NE(form, nullptr);
        // The first two fields are taken as e-mail and password in the order findChildren()
        // returns them, so the form's field order matters here.
        const QList<AppTextField*> fields = form->findChildren<AppTextField*>();
        ASSERT_GE(fields.size(), 2);
        QTest::keyClicks(fields[0]->editor(), QStringLiteral("demo@orvane.example"));
        QTest::keyClicks(fields[1]->editor(), QStringLiteral("demo-password"));
        PrimaryButton* signIn = nullptr;
        for (PrimaryButton* button : form->findChildren<PrimaryButton*>())
            if (button->label() == u"Sign in") signIn = button;
        ASSERT_NE(signIn, nullptr);
        QTest::mouseClick(signIn, Qt::LeftButton, {}, signIn->rect().center());

        // Taken while the entry still exists; a QPointer turns null when its object is deleted,
        // which a plain pointer could not show.
        const QPointer<EntryScreen> entryGuard(entry);
        ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<AppShell*>(navigator->top()) != nullptr; }, entryPatience));
        EXPECT_EQ(navigator->depth(), 1);
        // Lets pending deletions run before the guard is read.
        test::drainEvents();
        EXPECT_TRUE(entryGuard.isNull());
        EXPECT_TRUE(state.signedIn());

        // The next pass needs a signed-out state and an empty window, since open() adds a new
        // navigator without removing the old one.
        test::run(state.signOutApp());
        delete navigator;
        test::drainEvents();
    }
}

// The form that resumes the prompt takes it: a form built after the width crosses the
// breakpoint does not ask for the code a second time.
TEST_F(EntryTest, ThePromptGoesToTheFirstFormOnly) {
    PendingPrompt prompt = twoFactorPrompt();
    prompt.challenge = QStringLiteral("ch_1");
    prompt.methods = {QStringLiteral("totp")};
    prompt.email = QStringLiteral("twofactor@orvane.example");
    EntryScreen* entry = open(1360, prompt, true);
    // Searched from the window, as the sheet need not be a child of the form that opened it.
    ASSERT_TRUE(test::waitUntil([&] { return window.findChild<TwoFactorCodeSheet*>() != nullptr; }, entryPatience));
    EXPECT_FALSE(entry->prompt().has_value());

    // Crossing the breakpoint builds a second form. The entry's prompt was emptied when the first
    // form took it, so this one gets none.
    resize(900);
    ASSERT_EQ(entry->layout(), EntryScreen::Layout::signIn);
    const auto* form = entry->findChild<LoginScreen*>();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->pendingPrompt().has_value());
    test::drainEvents();
    // The first sheet may stay or go with its form; what must not happen is a second one beside
    // it.
    EXPECT_LE(window.findChildren<TwoFactorCodeSheet*>().size(), 1);
}
