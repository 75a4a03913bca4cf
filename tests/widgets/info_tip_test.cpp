/*
 * Tests the info button and its card by sending the enter, leave, click and key events a user
 * would cause, and checks when the card shows, stays and hides. TipPage builds the common scene,
 * two info lines in a scroll area inside a navigator whose overlay holds the card. Delays are
 * stepped on a TestClock, so their limits can be checked to the millisecond. Other tests cover
 * geometry: where the card is placed, and whether the button stays on the mark when the label
 * wraps.
 */
#include "widgets/info_button.h"

#include "accessibility_events.h"
#include "support/test_clock.h"
#include "theme/app_text.h"
#include "widget_fixtures.h"
#include "widgets/info_host.h"
#include "widgets/info_label.h"
#include "widgets/info_mark.h"
#include "widgets/info_tip_card.h"
#include "widgets/navigator.h"
#include "widgets/overlay_layer.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Goes straight to the widget without moving a pointer. The same (1, 1) serves as local and scene
// position, and only the global one is mapped.
void enter(QWidget* widget) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

// Two info lines in a scrolling page of a root navigator.
struct TipPage {
    // The clock and the motion guard come before the widgets, so they are in place when those are
    // built and outlive the window.
    TestClock clock;
    ReducedMotionGuard still{true};
    QWidget window;
    Navigator* navigator;
    QScrollArea* scroll = new QScrollArea;
    InfoHost* first;
    InfoHost* second;
    QWidget* elsewhere = new QWidget;

    TipPage() {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        first = line("Auto-renew", "Renews the phone at the end of its term.");
        second = line("Root", "Gives apps full control.");
        column->addWidget(first);
        column->addWidget(second);
        column->addWidget(elsewhere);
        // Far taller than the 400 pixel window, so the page has something to scroll.
        elsewhere->setMinimumHeight(900);
        scroll->setWidget(content);
        scroll->setWidgetResizable(true);
        navigator = new Navigator(scroll);
        (new QVBoxLayout(&window))->addWidget(navigator);
        window.resize(500, 400);
        window.show();
        QCoreApplication::processEvents();   // places the buttons
    }

    static InfoHost* line(const QString& title, const QString& body) {
        auto* label = new QLabel(title);
        return new InfoHost(title, body, new InfoLabel(label, AppText::labelLg()));
    }
    InfoButton* button(InfoHost* host) const { return host->button(); }
};

}  // namespace

TEST(InfoTip, HoverShowsTheCardAfterItsDelayAndLeavingHidesItAfterAnother) {
    TipPage page;
    InfoButton* b = page.button(page.first);
    ASSERT_TRUE(b->isVisible());
    enter(b);
    // 200 ms is short of the show delay and leaving cancels it, so the 500 ms that follow bring up
    // nothing. Further down 250 ms is enough, counted afresh from the second enter.
    page.clock.advance(200ms);
    leave(b);
    page.clock.advance(500ms);
    EXPECT_FALSE(b->isTipShown());

    enter(b);
    page.clock.advance(250ms);
    ASSERT_TRUE(b->isTipShown());
    EXPECT_FALSE(b->isPinned());
    EXPECT_EQ(b->card()->parentWidget(), page.navigator->overlay());

    // From the mark onto the card: it stays.
    leave(b);
    // Reaching the card within the hide delay cancels the hiding; 400 ms would otherwise be well
    // past it.
    enter(b->card());
    page.clock.advance(400ms);
    EXPECT_TRUE(b->isTipShown());
    leave(b->card());
    // 149 ms and then 1 ms more pin the hide delay to exactly 150 ms, counted from leaving the
    // card.
    page.clock.advance(149ms);
    EXPECT_TRUE(b->isTipShown());
    page.clock.advance(1ms);
    EXPECT_FALSE(b->isTipShown());
    EXPECT_EQ(InfoButton::current(), nullptr);
}

TEST(InfoTip, AClickPinsTheCardUntilTheNextClickOrEscape) {
    TipPage page;
    InfoButton* b = page.button(page.first);
    b->activate();
    ASSERT_TRUE(b->isPinned());
    // Leaving hides only a card shown by hovering. This one is pinned, so a full second changes
    // nothing.
    leave(b);
    page.clock.advance(1s);
    EXPECT_TRUE(b->isTipShown());
    b->activate();
    EXPECT_FALSE(b->isTipShown());

    b->activate();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to a widget that has nothing to do with the tip: an open card must react to Escape
    // wherever the key lands.
    QApplication::sendEvent(page.elsewhere, &escape);
    EXPECT_FALSE(b->isTipShown());
}

TEST(InfoTip, OneTipAtATimeAndClicksOutsideScrollingOrResizingHideIt) {
    TipPage page;
    InfoButton* a = page.button(page.first);
    InfoButton* b = page.button(page.second);
    a->activate();
    b->activate();
    EXPECT_FALSE(a->isTipShown());
    EXPECT_TRUE(b->isTipShown());
    EXPECT_EQ(InfoButton::current(), b);

    QTest::mouseClick(b->card(), Qt::LeftButton, {}, QPoint(30, 30));   // on the card: stays
    EXPECT_TRUE(b->isTipShown());
    QTest::mouseClick(page.elsewhere, Qt::LeftButton);
    EXPECT_FALSE(b->isTipShown());

    // The card is opened again before each way of hiding it, so every check starts from a visible
    // card.
    b->activate();
    page.scroll->verticalScrollBar()->setValue(40);
    EXPECT_FALSE(b->isTipShown());

    b->activate();
    page.window.resize(520, 420);
    EXPECT_FALSE(b->isTipShown());

    b->activate();   // pinned, and then the window moves to a screen of another scale
    // Sent by hand, so the test needs no second screen.
    QEvent screenChange(QEvent::ScreenChangeInternal);
    QApplication::sendEvent(&page.window, &screenChange);
    EXPECT_FALSE(b->isTipShown());
}

TEST(InfoTipCard, IsOneLiveRegionNamedByItsTitleAndExplanation) {
    TipPage page;
    InfoButton* a = page.button(page.first);
    bool backend = false;
    QList<QAccessible::Event> sent;
    {
        // The events are collected and the backend is asked while the log is alive; the checks
        // follow once it is gone.
        AccessibilityEventLog events;
        a->activate();
        backend = QAccessible::isActive();
        sent = events.of(a->card());
    }

    ASSERT_TRUE(a->isTipShown());
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(a->card());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->role(), QAccessible::AlertMessage);
    EXPECT_EQ(card->text(QAccessible::Name), QStringLiteral("Auto-renew. Renews the phone at the end of its term."));
    // Role and name can be read without a backend and are checked before this point. Only the
    // events depend on one.
    if (!backend) GTEST_SKIP() << "no accessibility backend on this platform";
    EXPECT_TRUE(sent.contains(QAccessible::ObjectShow));
    EXPECT_TRUE(sent.contains(QAccessible::NameChanged));
}

TEST(InfoTipCard, SitsUnderTheMarkAndStaysInsideTheOverlay) {
    const QSize card(200, 80);
    struct Case {
        const char* name;
        QRect anchor;
        QPoint expected;
    };
    // For the mark at (100, 50), 20 high, the card's top is 50 + 20 + 6 = 76. At the right edge it
    // stops 12 short of the overlay, at x 188. Near the bottom, 350 + 20 + 6 + 80 = 456 exceeds
    // 400, so it goes above the mark, at 264.
    const Case cases[] = {
        {"room below", QRect(100, 50, 20, 20), QPoint(88, 76)},
        {"near the right edge", QRect(370, 50, 20, 20), QPoint(400 - 12 - 200, 76)},
        {"near the bottom", QRect(100, 350, 20, 20), QPoint(88, 350 - 6 - 80)},
        {"near the left edge", QRect(0, 50, 20, 20), QPoint(12, 76)},
    };
    // Here the width of the card forces the shift: from x 88 it would end at 408, so it moves back
    // to 68.
    EXPECT_EQ(InfoTipCard::placement(QSize(400, 400), QRect(100, 50, 20, 20), QSize(320, 80)).x(), 400 - 12 - 320);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InfoTipCard::placement(QSize(400, 400), c.anchor, card), c.expected);
    }
    // Neither below nor above: as low as fits.
    EXPECT_EQ(InfoTipCard::placement(QSize(400, 120), QRect(100, 40, 20, 20), card), QPoint(88, 120 - 12 - 80));
}

TEST(InfoLabel, CentresTheMarkOnTheFirstLine) {
    EXPECT_DOUBLE_EQ(InfoLabel::markDrop(AppText::labelLg().withHeight(17 / 13.5)), 0.5);
    EXPECT_DOUBLE_EQ(InfoLabel::markDrop(AppText::labelLg().withSize(12).withHeight(16 / 12.0)), 0);
    InfoMark lonely;
    EXPECT_EQ(lonely.sizeHint(), QSize(0, 0));   // outside a host it takes no room
}

TEST(InfoHost, TheButtonFollowsTheMarkAsTheLabelWraps) {
    ReducedMotionGuard still(true);
    QWidget window;
    auto* label = new QLabel(QStringLiteral("Keep the phone running after its window closes"));
    label->setWordWrap(true);
    auto* info = new InfoLabel(label, AppText::labelLg());
    auto* host = new InfoHost(QStringLiteral("Keep running"), QStringLiteral("Why"), info);
    (new QVBoxLayout(&window))->addWidget(host);
    window.resize(700, 200);
    window.show();
    QCoreApplication::processEvents();
    // Mapped to the window because the mark and the button have different parents, and kept in
    // fractions so that halving an odd size loses nothing.
    const auto centre = [&](QWidget* w) { return w->mapTo(&window, QPointF(w->width() / 2.0, w->height() / 2.0)); };
    const QPointF wide = centre(info->mark());
    // manhattanLength adds both offsets, so 1.0 allows half a pixel in each direction.
    EXPECT_LE((centre(host->button()) - wide).manhattanLength(), 1.0);

    window.resize(200, 300);   // the label wraps: the mark moves, and the button with it
    QCoreApplication::processEvents();
    const QPointF narrow = centre(info->mark());
    // Makes sure the mark really moved; without this, a button that never follows could pass the
    // next check.
    EXPECT_GT((narrow - wide).manhattanLength(), 10.0);
    EXPECT_LE((centre(host->button()) - narrow).manhattanLength(), 1.0);
}
