/*
 * Checks how a width becomes a layout class and how a column sits in a wider space. The breakpoint
 * tests start with a bare number and go on to a lookup by widget, which takes the width of the
 * enclosing pane, or the window's where no pane encloses the widget. The pane test changes that
 * width by resizing and then by pinning, and the column tests read the child's geometry once it is
 * laid out.
 */
#include "theme/breakpoint.h"

#include "theme/content_column.h"
#include "theme/pane_scope.h"

#include "support/run_task.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <limits>
#include <memory>

TEST(Breakpoint, WidthClasses) {
    // Each bound belongs to the wider class: 899.9 is compact, 900 is medium. NaN, which compares
    // false with every number, is expected in the widest class.
    const struct {
        qreal width;
        Breakpoint::Value expected;
    } cases[] = {
        {0, Breakpoint::compact},        {899.9, Breakpoint::compact},  {900, Breakpoint::medium},
        {1239.9, Breakpoint::medium},    {1240, Breakpoint::expanded},  {5000, Breakpoint::expanded},
        {std::numeric_limits<qreal>::quiet_NaN(), Breakpoint::expanded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(Breakpoint::forWidth(c.width), c.expected);
    }
}

TEST(Breakpoint, ThePaneWidthWinsOverTheWindow) {
    QWidget window;
    window.resize(1400, 800);
    auto* layout = new QHBoxLayout(&window);
    auto* screen = new QWidget;
    auto* pane = new PaneScope(screen);
    // The pin of 700 is below 900 and the window's 1400 above 1240, so the two lookups differ only
    // if the pane is found.
    pane->setPaneWidth(700);
    layout->addWidget(pane);
    auto* aside = new QWidget;
    layout->addWidget(aside);

    EXPECT_EQ(Breakpoint::of(screen), Breakpoint::compact);
    EXPECT_EQ(Breakpoint::of(aside), Breakpoint::expanded);   // outside the pane: the window's width

    QWidget ownWindow;
    ownWindow.resize(1400, 800);
    auto* alone = new QWidget(&ownWindow);
    EXPECT_EQ(Breakpoint::of(alone), Breakpoint::expanded);
}

TEST(PaneScope, FollowsItsOwnWidthUntilPinnedAndTellsItsDependants) {
    PaneScope pane(new QWidget);
    pane.resize(1000, 500);
    pane.show();
    QWidget* screen = pane.child();
    EXPECT_EQ(PaneScope::widthOf(screen), 1000);

    QList<qreal> told;
    QObject::connect(&pane, &PaneScope::widthChanged, [&](qreal w) { told << w; });
    pane.resize(880, 500);
    test::drainEvents();
    EXPECT_EQ(Breakpoint::of(screen), Breakpoint::compact);
    pane.setPaneWidth(1300);
    pane.setPaneWidth(1300);   // unchanged: no word
    pane.resize(900, 500);     // pinned: the frame's own width no longer counts
    test::drainEvents();
    EXPECT_EQ(told, (QList<qreal>{880, 1300}));
    // 900 would be medium, so expanded shows that the pinned 1300 still counts.
    EXPECT_EQ(Breakpoint::of(screen), Breakpoint::expanded);

    QWidget outside;
    EXPECT_EQ(PaneScope::widthOf(&outside), std::nullopt);
}

TEST(ContentColumn, CentresItsChildNoWiderThanTheMaximum) {
    // The width is the smaller of the space and 420, and x is half of what remains: (1000 - 420) /
    // 2 = 290.
    const struct {
        int space;
        int width;
        int x;
    } cases[] = {{1000, 420, 290}, {300, 300, 0}, {420, 420, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.space);
        auto* form = new QLabel(QStringLiteral("form"));
        ContentColumn column(420, form);
        column.resize(c.space, 600);
        column.show();
        EXPECT_EQ(form->width(), c.width);
        EXPECT_EQ(form->x(), c.x);
        EXPECT_EQ(form->y(), 0);
        EXPECT_EQ(form->height(), form->sizeHint().height());   // its own height, at the top
    }
}

namespace {

// A block a layout may squeeze to a sliver: 300 high by nature, 20 at the least.
class Squeezable final : public QWidget {
public:
    QSize sizeHint() const override { return {200, 300}; }
    QSize minimumSizeHint() const override { return {50, 20}; }
};

}  // namespace

// Two blocks of 300 need at least 600 in an area 300 high. Squeezed towards their minimum of 20
// they would fit, and nothing would scroll.
TEST(ContentColumn, ScrollingTallerThanItsAreaKeepsTheContentsHeightAndScrolls) {
    for (const bool wrapped : {false, true}) {
        SCOPED_TRACE(wrapped ? "with wrapped text" : "without");
        auto* form = new QWidget;
        auto* column = new QVBoxLayout(form);
        column->addWidget(new Squeezable);
        column->addWidget(new Squeezable);
        if (wrapped) {
            auto* text = new QLabel(QString(QStringLiteral("A line that wraps in a narrow column. ")).repeated(8));
            text->setWordWrap(true);
            column->addWidget(text);
        }
        std::unique_ptr<QScrollArea> area(scrollingColumn(420, form, nullptr));
        area->resize(1000, 300);
        area->show();
        QCoreApplication::processEvents();
        // Wrapped text makes the form's height depend on its width, so it has to be asked for at
        // 420; otherwise the size hint gives it.
        const int natural = form->hasHeightForWidth() ? form->heightForWidth(420) : form->sizeHint().height();
        EXPECT_GE(natural, 600);
        EXPECT_EQ(form->width(), 420);
        EXPECT_EQ(form->height(), natural);
        EXPECT_EQ(area->verticalScrollBar()->maximum(), natural - area->viewport()->height());
    }
}
