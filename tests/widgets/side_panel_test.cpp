#include "widgets/side_panel.h"

#include "modal_fixtures.h"

#include "widgets/confirmation_sheet.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

QWidget* page(QWidget* parent) { return new QLabel(QStringLiteral("Settings"), parent); }

SidePanelRoute* topPanel(ModalWindow& w) { return qobject_cast<SidePanelRoute*>(ModalRoute::topOf(&w.window)); }

}  // namespace

TEST(SidePanelOptions, CoverNarrowWindows) {
    const SidePanelOptions standard;
    const SidePanelOptions inbox{264, true, 420};
    struct Case { const char* name; SidePanelOptions options; qreal width; QRectF rect; };
    const Case cases[] = {
        {"599 wide: all of it", standard, 599, {0, 0, 599, 500}},
        {"600 wide: 480 at the right edge", standard, 600, {120, 0, 480, 500}},
        {"inbox below 804: all of it", inbox, 803, {0, 0, 803, 500}},
        {"inbox from 804: 264 to 684", inbox, 804, {264, 0, 420, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.options.rectIn(QSizeF(c.width, 500)), c.rect);
    }
}

TEST(SidePanel, TwoPressesBesideItCloseItOnce) {
    ReducedMotionGuard moving(false);
    ModalWindow w(1000, 600);
    auto outcome = watch(showSidePanel(&w.window, page, QStringLiteral("Close device settings")));
    SidePanelRoute* panel = topPanel(w);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->panel()->geometry(), QRect(520, 0, 480, 600));
    ASSERT_NE(barrierOf(panel), nullptr);
    EXPECT_EQ(barrierOf(panel)->text(QAccessible::Name), QStringLiteral("Close device settings"));
    ASSERT_TRUE(test::waitUntil([&] { return !panel->isTransitioning(); }, std::chrono::seconds(5)));
    QPointer<SidePanelRoute> guard(panel);
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(panel->isClosing());
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(120, 100));   // still fading out: ignored
    ASSERT_TRUE(settled(outcome));
    EXPECT_TRUE(test::waitUntil([&] { return guard.isNull(); }, std::chrono::seconds(5)));
    EXPECT_EQ(ModalRoute::topOf(&w.window), nullptr);
}

TEST(SidePanel, APressOnItsPageLeavesItOpen) {
    ReducedMotionGuard still(true);
    ModalWindow w(1000, 600);
    auto outcome = watch(showSidePanel(&w.window, page, QStringLiteral("Close")));
    SidePanelRoute* panel = topPanel(w);
    ASSERT_NE(panel, nullptr);
    QWidget* label = panel->pages()->top();
    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    EXPECT_FALSE(panel->isClosing());
    EXPECT_FALSE(outcome->done);
    panel->close();
    ASSERT_TRUE(settled(outcome));
}

TEST(SidePanel, EscapeUnderASheetClosesOnlyTheSheet) {
    ReducedMotionGuard still(true);
    ModalWindow w;
    auto panelDone = watch(showSidePanel(&w.window, page, QStringLiteral("Close files")));
    SidePanelRoute* panel = topPanel(w);
    auto sheetDone = watch(showConfirmationSheet(panel->pages()->top(), QStringLiteral("Delete"), QStringLiteral("Sure?"),
                                                 QStringLiteral("Delete file?")));
    ASSERT_NE(ModalRoute::topOf(&w.window), panel);
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(settled(sheetDone));
    EXPECT_FALSE(sheetDone->value);
    EXPECT_FALSE(panel->isClosing());
    EXPECT_EQ(ModalRoute::topOf(&w.window), panel);
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(settled(panelDone));
}

TEST(SidePanel, PoppingItsFirstPageClosesItAndLaterPagesReturnBelow) {
    ReducedMotionGuard still(true);
    ModalWindow w;
    auto outcome = watch(showSidePanel(&w.window, page, QStringLiteral("Close")));
    SidePanelPages* pages = topPanel(w)->pages();
    QWidget* first = pages->top();
    EXPECT_TRUE(SidePanel::of(first));
    pages->push(new QLabel(QStringLiteral("Detail")));
    pages->pop();
    EXPECT_EQ(pages->top(), first);
    EXPECT_FALSE(outcome->done);
    pages->pop();
    ASSERT_TRUE(settled(outcome));
}

TEST(SidePanel, APageOpenedFromInsideReplacesThePanelsPageAndAnswersIt) {
    ReducedMotionGuard still(true);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* home = new QWidget;
    auto* root = new Navigator(home);
    layout->addWidget(root);
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto panelDone = watch(showSidePanel(home, page, QStringLiteral("Close notifications")));
    auto* panel = qobject_cast<SidePanelRoute*>(ModalRoute::topOf(home));
    ASSERT_NE(panel, nullptr);
    QWidget* first = panel->pages()->top();

    auto* detail = new QLabel(QStringLiteral("Ticket"));
    auto opened = watch(pushScreen(first, detail));
    EXPECT_EQ(root->depth(), 2);   // home and the panel: nothing covers the window
    EXPECT_EQ(Navigator::of(detail), panel->pages()->navigator());
    EXPECT_EQ(panel->pages()->top(), detail);
    EXPECT_TRUE(panel->panel()->isAncestorOf(detail));
    EXPECT_TRUE(detail->isVisible());
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(ModalRoute::topOf(detail), panel);

    Navigator::of(detail)->pop(7);
    ASSERT_TRUE(settled(opened));
    EXPECT_EQ(opened->value, QVariant(7));
    EXPECT_EQ(panel->pages()->top(), first);
    EXPECT_TRUE(first->isVisible());

    (void)watch(pushScreen(first, new QLabel(QStringLiteral("Ticket"))));
    panel->pages()->top()->setFocus();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : panel, Qt::Key_Escape);
    ASSERT_TRUE(settled(panelDone));
}

TEST(SidePanel, ClosingFromOutsideAnyPanelNeverRemovesThePage) {
    ReducedMotionGuard still(true);
    ModalWindow w;
    EXPECT_FALSE(SidePanel::of(w.page));
    SidePanel::close(w.page);
    EXPECT_TRUE(w.page->isVisible());

    auto outcome = watch(showSidePanel(&w.window, page, QStringLiteral("Close")));
    SidePanel::close(w.page);   // the top element goes instead
    ASSERT_TRUE(settled(outcome));
}

TEST(SidePanel, CompletesWhenTheWindowGoesWithItOpen) {
    ReducedMotionGuard still(true);
    auto w = std::make_unique<ModalWindow>();
    auto outcome = watch(showSidePanel(&w->window, page, QStringLiteral("Close")));
    ASSERT_NE(topPanel(*w), nullptr);
    w.reset();
    ASSERT_TRUE(settled(outcome));
}

TEST(SidePanelPages, AnInlinePanelClosesOnEscapeOnlyWhenNothingModalIsAbove) {
    ReducedMotionGuard still(true);
    ModalWindow w;
    int closes = 0;
    auto* inline_ = new SidePanelPages(page, [&] { ++closes; }, true, &w.window);
    inline_->setGeometry(0, 0, 400, 600);
    inline_->show();
    w.page->setFocus();
    auto outcome = watch(showConfirmationSheet(&w.window, QStringLiteral("Go"), QStringLiteral("Sure?"), QStringLiteral("Go?")));
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(closes, 0);
    w.page->setFocus();
    w.key(Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}
