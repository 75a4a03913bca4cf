/*
 * Opens a sheet over a page whose window has key bindings, and checks which side gets the keys
 * before, during and after. Keys go to the widget that has focus, and two captured counters record
 * how often each binding ran. The counts carry on from phase to phase, so a later check relies on
 * the presses before it.
 */
#include "widgets/app_sheet_route.h"

#include "modal_fixtures.h"

#include "widgets/app_sheet.h"
#include "widgets/app_shortcuts.h"
#include "widgets/global_shortcuts.h"
#include "widgets/navigator.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

QWidget* sheetWithAField(QWidget* scope) {
    auto* body = new QLineEdit;
    return new AppSheet(body, AppSheet::defaultPadding(), scope);
}

}  // namespace

// The window's key bindings rest while a sheet is open: its keys (Escape first) are its own.
TEST(ModalRoute, WindowShortcutsRestWhileASheetIsOpen) {
    ReducedMotionGuard still(true);
    int escapes = 0, finds = 0;
    QWidget window;
    auto* page = new QPushButton(QStringLiteral("Page"));
    page->setFocusPolicy(Qt::StrongFocus);
    auto* bindings = new GlobalShortcuts(
        {{QKeyCombination(Qt::Key_Escape), [&] { ++escapes; }}, {GlobalShortcuts::control(Qt::Key_F), [&] { ++finds; }}},
        page);
    // The root view's binding root sits above the window's navigator, so the sheet is inside it.
    auto* root = new Navigator(bindings);
    (new QVBoxLayout(&window))->addWidget(new AppShortcuts(root));
    window.resize(800, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    (void)QTest::qWaitForWindowActive(&window);
    page->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), page);
    // Looks up the focus widget at each press, so the same helper types into the page at first,
    // into the sheet while it is open, and into the page again afterwards.
    const auto key = [](int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), modifiers);
    };
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(finds, 1);

    auto outcome = watch(showAppSheet(page, sheetWithAField));
    ModalRoute* route = ModalRoute::topOf(page);
    ASSERT_NE(route, nullptr);
    ASSERT_TRUE(route->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == route);
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(finds, 1);
    key(Qt::Key_Escape);   // closes the sheet, not the page's binding
    EXPECT_EQ(escapes, 0);
    ASSERT_TRUE(settled(outcome));
    EXPECT_FALSE(outcome->value.isValid());

    // The answer may arrive before the sheet has left the stack, so the depth is waited for too.
    // Depth 1 means that the page is alone again and can have its focus back.
    ASSERT_TRUE(test::waitUntil([&] { return root->depth() == 1; }, std::chrono::seconds(5)));
    ASSERT_EQ(QApplication::focusWidget(), page);
    key(Qt::Key_F, Qt::ControlModifier);
    key(Qt::Key_Escape);
    EXPECT_EQ(finds, 2);
    EXPECT_EQ(escapes, 1);
}
