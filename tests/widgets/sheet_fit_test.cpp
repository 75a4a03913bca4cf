#include "widgets/fit_scroll.h"

#include "modal_fixtures.h"

#include "support/scroll_bar_parts.h"

#include "theme/app_palette.h"
#include "theme/app_text.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_theme.h"
#include "widgets/modal_close_button.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

const QString paragraph = QStringLiteral(
    "Priced for the 4 days left to Dec 20, 2026, less $1.12 credit for the time already paid. The renewal date "
    "does not move.");

// The shape of the program's sheets: a title and rows in a column that scrolls only when the
// window leaves it too little room.
struct ScrollingSheet {
    QVBoxLayout* rows = nullptr;
    FitScroll* scroll = nullptr;
    QWidget* column = nullptr;

    QWidget* build(QWidget* scope, int paragraphs) {
        column = new QWidget;
        rows = new QVBoxLayout(column);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(12);
        rows->addWidget(new StyledText(QStringLiteral("Upgrade plan"), [] { return AppText::titleXs(); }, true));
        add(paragraphs);
        scroll = new FitScroll(column);
        return new AppSheet(scroll, AppSheet::defaultPadding(), scope);
    }
    void add(int paragraphs) {
        for (int i = 0; i < paragraphs; ++i)
            rows->addWidget(new StyledText(paragraph, [] { return AppText::bodySm(); }, true));
    }
    // All of the column is in sight, with no bar beside it.
    bool whole() const {
        return !scroll->verticalScrollBar()->isVisible() && column->height() <= scroll->viewport()->height() &&
               column->heightForWidth(scroll->viewport()->width()) <= scroll->viewport()->height();
    }
};

QWidget* scopeOf(const ModalWindow& w) {
    auto* route = qobject_cast<AppSheetRoute*>(ModalRoute::topOf(&w.window));
    return route ? route->content()->parentWidget() : nullptr;
}

// Every child of `column` lies inside `width`.
bool nothingPast(const QWidget* column, int width) {
    for (const QWidget* child : column->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(column) && child->geometry().right() >= width) return false;
    return true;
}

}  // namespace

TEST(SheetFit, ASheetGrowsToContentThatArrivesLaterTheSameInEitherPalette) {
    ReducedMotionGuard still(true);
    constexpr int windowHeight = 800;
    QList<int> heights;
    for (const AppPalette* palette : {&AppPalette::darkPalette(), &AppPalette::lightPalette()}) {
        SCOPED_TRACE(palette == &AppPalette::darkPalette() ? "dark" : "light");
        PaletteGuard guard(*palette);
        ModalWindow w(1000, windowHeight);
        ScrollingSheet sheet;
        auto outcome = watch(showAppSheet(&w.window, [&sheet](QWidget* scope) { return sheet.build(scope, 1); }));
        QWidget* scope = scopeOf(w);
        ASSERT_NE(scope, nullptr);
        const int first = scope->height();
        EXPECT_TRUE(sheet.whole());

        sheet.add(4);   // a loaded list arrives after the first layout
        ASSERT_TRUE(test::waitUntil([&] { return scope->height() > first && sheet.whole(); }, std::chrono::seconds(5)))
            << scope->height() << " " << sheet.column->height() << " " << sheet.scroll->viewport()->height();
        EXPECT_EQ(scope->y(), (windowHeight - scope->height()) / 2);
        heights << scope->height();

        // Taller than the window allows: the sheet stops at its limit and its column scrolls to
        // its last line, laid out beside the bar.
        sheet.add(20);
        const int limit = int(SheetPlacement::maxHeightFactor * windowHeight - 2 * SheetPlacement::comfortableMargin);
        ASSERT_TRUE(test::waitUntil([&] { return scope->height() == limit; }, std::chrono::seconds(5))) << scope->height();
        EXPECT_TRUE(sheet.scroll->verticalScrollBar()->isVisible());
        QScrollBar* bar = sheet.scroll->verticalScrollBar();
        EXPECT_EQ(sheet.column->width(), sheet.scroll->viewport()->width());
        EXPECT_EQ(sheet.scroll->viewport()->width(), sheet.scroll->width() - bar->width());
        EXPECT_EQ(bar->maximum(), sheet.column->heightForWidth(sheet.column->width()) - sheet.scroll->viewport()->height());
        ModalRoute::topOf(&w.window)->close();
        ASSERT_TRUE(settled(outcome));
    }
    ASSERT_EQ(heights.size(), 2);
    EXPECT_EQ(heights[0], heights[1]);
}

TEST(SheetFit, ContentBuiltWithTheSheetFitsOnItsFirstPlacement) {
    ReducedMotionGuard still(true);
    ModalWindow w(1000, 800);
    ScrollingSheet sheet;
    auto outcome = watch(showAppSheet(&w.window, [&sheet](QWidget* scope) { return sheet.build(scope, 5); }));
    QWidget* scope = scopeOf(w);
    ASSERT_NE(scope, nullptr);
    const int first = scope->height();
    EXPECT_TRUE(sheet.whole());
    QApplication::processEvents();
    EXPECT_EQ(scope->height(), first);
    ModalRoute::topOf(&w.window)->close();
    ASSERT_TRUE(settled(outcome));
}

// Once the bar shows, the column is laid out again in the width beside it: text wraps anew,
// stretching rows end at the bar and a right-aligned price is not under it.
TEST(FitScroll, ReflowsIntoTheWidthBesideItsBar) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new StyledText(QStringLiteral("Cloud"), [] { return AppText::labelLg(); }));
    line->addStretch(1);
    auto* price = new StyledText(QStringLiteral("$19.99"), [] { return AppText::dataM(); });
    line->addWidget(price);
    layout->addWidget(row);
    auto* text = new StyledText(paragraph, [] { return AppText::bodySm(); }, true);
    layout->addWidget(text);
    FitScroll scroll(column);
    scroll.resize(400, 400);
    scroll.show();
    ASSERT_TRUE(test::waitUntil([&] { return column->width() == 400; }));
    EXPECT_FALSE(scroll.verticalScrollBar()->isVisible());

    scroll.resize(400, 30);
    ASSERT_TRUE(test::waitUntil([&] { return scroll.verticalScrollBar()->isVisible(); }));
    const int beside = scroll.viewport()->width();
    EXPECT_EQ(beside, 400 - scroll.verticalScrollBar()->width());
    EXPECT_EQ(column->width(), beside);
    EXPECT_TRUE(nothingPast(column, beside));
    EXPECT_LE(price->mapTo(column, QPoint(price->width(), 0)).x(), beside);
    EXPECT_EQ(text->height(), text->heightForWidth(beside));
    EXPECT_EQ(scroll.verticalScrollBar()->maximum(), column->height() - scroll.viewport()->height());

    scroll.resize(400, 400);   // room again: the bar goes and the column takes the full width
    ASSERT_TRUE(test::waitUntil([&] { return !scroll.verticalScrollBar()->isVisible(); }));
    EXPECT_EQ(column->width(), 400);
}

// In a sheet the bar's track starts below the close button, which lies over the column's
// top right corner.
TEST(FitScroll, KeepsItsBarClearOfTheSheetsCloseButton) {
    ReducedMotionGuard still(true);
    AppTheme::applyStock();   // as the palette binding does at start
    ModalWindow w(1000, 500);
    ScrollingSheet sheet;
    auto outcome = watch(showAppSheet(&w.window, [&sheet](QWidget* scope) { return sheet.build(scope, 30); }));
    QScrollBar* bar = sheet.scroll->verticalScrollBar();
    ASSERT_TRUE(test::waitUntil([&] { return bar->isVisible(); }));
    auto* surface = qobject_cast<AppSheet*>(sheet.scroll->parentWidget());
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->closeButton(), nullptr);
    const QRect track = scrollBarPart(bar, QStyle::SC_ScrollBarGroove);
    const QPoint trackTop = bar->mapTo(surface, track.topLeft());
    EXPECT_GT(trackTop.y(), surface->closeButton()->geometry().bottom());
    ModalRoute::topOf(&w.window)->close();
    ASSERT_TRUE(settled(outcome));
}
