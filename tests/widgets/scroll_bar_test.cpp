#include "widgets/app_theme.h"

#include "widget_fixtures.h"

#include "support/pixels.h"
#include "support/run_task.h"
#include "support/scroll_bar_parts.h"
#include "theme/app_colors.h"
#include "theme/app_palette.h"
#include "theme/stock_style.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A page taller than its window in a stock scroll area, as the program's pages scroll.
struct TallPage {
    TallPage() {
        auto* body = new QWidget;
        body->setMinimumSize(200, 2000);
        area.setFrameShape(QFrame::NoFrame);
        area.setWidgetResizable(true);
        area.setWidget(body);
        area.resize(300, 400);
        area.show();
    }
    QScrollBar* bar() const { return area.verticalScrollBar(); }
    QScrollArea area;
};

}  // namespace

TEST(ScrollBarStyle, IsThinWithNoStepButtons) {
    AppTheme::applyStock();
    const style::Stock& st = style::Stock::standard();
    TallPage page;
    QScrollBar* bar = page.bar();
    ASSERT_TRUE(test::waitUntil([&] { return bar->isVisible(); }));
    EXPECT_EQ(bar->width(), st.scrollBarExtent);
    EXPECT_EQ(page.area.viewport()->width(), 300 - st.scrollBarExtent);
    EXPECT_TRUE(scrollBarPart(bar, QStyle::SC_ScrollBarSubLine).isEmpty());
    EXPECT_TRUE(scrollBarPart(bar, QStyle::SC_ScrollBarAddLine).isEmpty());

    const QRect track = scrollBarPart(bar, QStyle::SC_ScrollBarGroove);
    EXPECT_EQ(track.top(), st.scrollTrackInset);
    EXPECT_EQ(track.bottom(), bar->height() - 1 - st.scrollTrackInset);
    const QRect thumb = scrollBarPart(bar, QStyle::SC_ScrollBarSlider);
    const int range = bar->maximum() - bar->minimum();
    EXPECT_NEAR(thumb.height(), double(track.height()) * bar->pageStep() / (range + bar->pageStep()), 1.0);

    // Where the step buttons were, a press scrolls nothing.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 2));
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 1));
    EXPECT_EQ(bar->value(), 0);
    // The thumb is dragged as any bar's.
    const QPoint grip = thumb.center();
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QTest::mouseMove(bar, grip + QPoint(0, 60));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(0, 60));
    EXPECT_GT(bar->value(), 0);

    page.area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(page.area.horizontalScrollBar()->sizeHint().height(), st.scrollBarExtent);
}

// The thumb is drawn along the bar's outer side in a colour of the palette, clearly
// seen on the window's ground in both palettes; the bar's inner side is left to the page.
TEST(ScrollBarStyle, DrawsAThumbSeenInEitherPalette) {
    const style::Stock& st = style::Stock::standard();
    for (const AppPalette* palette : {&AppPalette::darkPalette(), &AppPalette::lightPalette()}) {
        SCOPED_TRACE(palette == &AppPalette::darkPalette() ? "dark" : "light");
        PaletteGuard guard(*palette);
        AppTheme::applyStock();
        TallPage page;
        QScrollBar* bar = page.bar();
        ASSERT_TRUE(test::waitUntil([&] { return bar->isVisible(); }));
        const QImage picture = bar->grab().toImage();
        const QRect thumb = scrollBarPart(bar, QStyle::SC_ScrollBarSlider);
        const int outer = int(st.scrollBarExtent - st.scrollThumbOuterGap - st.scrollThumbWidth / 2);
        const QColor ground = palette->bg;
        EXPECT_GE(colorDistance(picture.pixelColor(outer, thumb.center().y()), ground), 120);
        EXPECT_EQ(picture.pixelColor(1, thumb.center().y()), ground);   // nothing drawn on the inner side
        EXPECT_EQ(picture.pixelColor(outer, 0), ground);   // the track keeps from the ends
    }
    AppTheme::applyStock();
}

// A bar floating over its content leaves the content its whole width and is no wider than
// what it draws, its thumb still along the outer side: a click beside the thumb reaches the
// content under the strip.
TEST(ScrollBarStyle, AFloatingBarIsOnlyAsWideAsItsThumbAndOuterGap) {
    AppTheme::applyStock();
    const style::Stock& st = style::Stock::standard();
    TallPage page;
    QScrollBar* bar = page.bar();
    bar->setProperty(AppTheme::scrollBarFloatsProperty, true);
    page.area.resize(301, 400);   // a new layout with the bar floating
    page.area.resize(300, 400);
    ASSERT_TRUE(test::waitUntil([&] { return bar->isVisible(); }));
    EXPECT_EQ(page.area.viewport()->width(), 300);
    EXPECT_EQ(bar->width(), st.floatingScrollBarExtent());
    EXPECT_EQ(bar->mapTo(&page.area, QPoint(bar->width(), 0)).x(), 300);
    EXPECT_EQ(page.area.childAt(300 - st.scrollBarExtent, 200), page.area.widget());
    const QImage picture = bar->grab().toImage();
    const QRect thumb = scrollBarPart(bar, QStyle::SC_ScrollBarSlider);
    const int middle = int(st.floatingScrollBarExtent() - st.scrollThumbOuterGap - st.scrollThumbWidth / 2);
    EXPECT_GE(colorDistance(picture.pixelColor(middle, thumb.center().y()), AppColors::palette().bg), 120);
}

// A bar with something over one end (a sheet's close button) starts its track further in.
TEST(ScrollBarStyle, KeepsTheTrackFromWhatLiesOverItsEnds) {
    AppTheme::applyStock();
    const style::Stock& st = style::Stock::standard();
    TallPage page;
    QScrollBar* bar = page.bar();
    bar->setProperty(AppTheme::scrollBarInsetsProperty, QVariant::fromValue(QMargins(0, 40, 0, 10)));
    const QRect track = scrollBarPart(bar, QStyle::SC_ScrollBarGroove);
    EXPECT_EQ(track.top(), st.scrollTrackInset + 40);
    EXPECT_EQ(track.bottom(), bar->height() - 1 - st.scrollTrackInset - 10);
    EXPECT_GE(scrollBarPart(bar, QStyle::SC_ScrollBarSlider).top(), track.top());
}

// A bar inside a frame with rounded corners stops where a corner begins, and only where it
// runs into one.
TEST(ScrollBarStyle, KeepsTheTrackClearOfRoundedCornersAround) {
    AppTheme::applyStock();
    const style::Stock& st = style::Stock::standard();
    constexpr int radius = 20;
    struct Case {
        const char* what;
        QRect area;      // the scroll area in the 300 x 400 frame
        int topCorner;   // how far each end of the track keeps from a corner, beyond the usual inset
        int bottomCorner;
    };
    const Case cases[] = {
        {"filling the frame", {0, 0, 300, 400}, radius, radius},
        {"under a title, down to the bottom", {0, 60, 300, 340}, 0, radius},
        {"a pixel in, as a masked body lies", {1, 60, 298, 339}, 0, radius - 1},
        {"clear of the sides", {0, 0, 300 - radius - 14, 400}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget frame;
        frame.setProperty(AppTheme::roundedCornersProperty, qreal(radius));
        frame.resize(300, 400);
        auto* area = new QScrollArea(&frame);
        auto* body = new QWidget;
        body->setMinimumSize(100, 2000);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setWidgetResizable(true);
        area->setWidget(body);
        area->setGeometry(c.area);
        frame.show();
        QScrollBar* bar = area->verticalScrollBar();
        ASSERT_TRUE(test::waitUntil([&] { return bar->isVisible(); }));
        const QRect track = scrollBarPart(bar, QStyle::SC_ScrollBarGroove);
        EXPECT_EQ(track.top(), st.scrollTrackInset + c.topCorner);
        EXPECT_EQ(bar->height() - 1 - track.bottom(), st.scrollTrackInset + c.bottomCorner);
    }
}
