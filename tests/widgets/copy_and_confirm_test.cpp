/*
 * Checks that a copy reaches the clipboard even when its view is off screen, while the confirming
 * toast appears only for a view still shown. Clipboard and toast are shared by the whole process,
 * so the fixture dismisses the toast after each test.
 */
#include "widgets/copy_and_confirm.h"

#include "modal_fixtures.h"

#include "theme/app_icons.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"
#include "widgets/toast_card.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

class CopyAndConfirmTest : public ::testing::Test {
protected:
    CopyAndConfirmTest() {
        navigator = new Navigator(new QWidget);
        window.window.layout()->addWidget(navigator);
    }
    ~CopyAndConfirmTest() override { Toast::dismiss(); }

    // Declared first, so motion is already reduced while the window is built and until it is gone.
    ReducedMotionGuard still{true};
    ModalWindow window;
    Navigator* navigator;
};

}  // namespace

TEST_F(CopyAndConfirmTest, PutsTheTextOnTheClipboardAndConfirmsWithTheClipboardIcon) {
    test::run(copyAndConfirm(navigator->top(), QStringLiteral("ph-1001"), QStringLiteral("Phone id copied")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ph-1001"));
    auto* card = qobject_cast<ToastCard*>(Toast::current());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->message(), QStringLiteral("Phone id copied"));
    // Compared by address: the card must refer to this very icon.
    EXPECT_EQ(&card->icon(), &AppIcons::clipboard);
}

TEST_F(CopyAndConfirmTest, ACopyFromAViewNoLongerShownStillCopiesButConfirmsNothing) {
    auto* never = new QWidget;   // never shown
    test::run(copyAndConfirm(never, QStringLiteral("first"), QStringLiteral("Copied")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("first"));
    EXPECT_EQ(Toast::current(), nullptr);
    delete never;

    // A page on its way out, popped but not yet gone.
    auto* page = new QWidget;
    navigator->push(page);
    QCoreApplication::processEvents();
    ASSERT_TRUE(navigator->pop());
    QPointer<QWidget> leaving(page);
    // Had pop() already deleted the page, the copy below would test a null view instead of a
    // leaving one.
    ASSERT_TRUE(leaving);
    test::run(copyAndConfirm(leaving, QStringLiteral("second"), QStringLiteral("Copied")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("second"));
    EXPECT_EQ(Toast::current(), nullptr);
}
