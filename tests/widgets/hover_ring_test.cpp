// The hover ring: its dial and spokes, when it opens and closes, and what its buttons do.

#include "theme/app_icons.h"
#include "theme/reduced_motion.h"
#include "widgets/hover_ring.h"
#include "widgets/navigator.h"
#include "widgets/overlay_layer.h"

#include "support/accessible.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <QApplication>
#include <QEnterEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace test;
using namespace std::chrono_literals;

TEST(HoverRingDial, ButtonsAndRadiusFollowTheLiftedWidth) {
    struct Case { int count; qreal width; qreal button; qreal radius; };
    // In these figures a button's width plus twice the radius is 12 less than the width given,
    // leaving 6 on either side: 36 + 2 × 45 = 126 = 138 - 12. At 115 wide, neighbouring centres
    // are about 31.8 apart for buttons of 29.77, a gap of 2. At 69 wide they are about 16 apart
    // for buttons of 20, hence the overlap.
    const Case cases[] = {
        {7, 138, 36, 45},          // 120 wide, lifted
        {7, 115, 29.77, 36.61},    // the smallest radius meets the largest
        {7, 69, 20, 18.5},         // the buttons overlap
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const auto [button, radius] = HoverRing::dial(c.count, c.width);
        EXPECT_NEAR(button, c.button, 0.01);
        EXPECT_NEAR(radius, c.radius, 0.01);
    }
    const QList<QPointF> one = HoverRing::spots(1, 30);
    ASSERT_EQ(one.size(), 1);
    EXPECT_NEAR(one[0].x(), 0, 1e-9);
    // Widget y grows downwards, so -30 is a point 30 above the centre.
    EXPECT_NEAR(one[0].y(), -30, 1e-9);
    // The first straight above the centre, the rest clockwise.
    const QList<QPointF> four = HoverRing::spots(4, 10);
    EXPECT_NEAR(four[1].x(), 10, 1e-9);
    EXPECT_NEAR(four[1].y(), 0, 1e-9);
}

TEST(HoverRingDial, TheFanTakesLongerByOneStepPerButtonAndTheSpringOvershoots) {
    // One button takes 420 ms and each further one adds a step of 40 ms: 420 + 6 × 40 = 660.
    EXPECT_EQ(HoverRing::fanDuration(7), 660ms);
    EXPECT_EQ(HoverRing::fanDuration(1), 420ms);
    // The last of seven starts 240 ms after the first.
    EXPECT_EQ(HoverRing::fanStep * 6, 240ms);
    qreal peak = 0;
    // springAt takes seconds, so the first second is sampled every 5 ms; a peak above 1 is the
    // overshoot, and by the end the value has settled to within a thousandth of 1.
    for (int ms = 0; ms <= 1000; ms += 5) peak = std::max(peak, HoverRing::springAt(ms / 1000.0));
    EXPECT_GT(peak, 1.0);
    EXPECT_NEAR(HoverRing::springAt(0), 0, 1e-9);
    EXPECT_NEAR(HoverRing::springAt(1.0), 1, 1e-3);
}

namespace {

// A tile with its ring on a scrolling page, inside a Navigator. The tests send the enter and leave
// events themselves and move a TestClock forward by hand, so the show and hide delays can be
// checked to the millisecond.
class HoverRingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before any widget is made, and taken back in TearDown so that it does not carry over
        // into other tests.
        ReducedMotion::overrideForTests(true);
        window = std::make_unique<QWidget>();
        window->resize(600, 500);
        auto* scroll = new QScrollArea;
        auto* page = new QWidget;
        // Taller than the 500 high window, so there is something to scroll in
        // AScrollClosesItAtOnce.
        page->setFixedSize(560, 1200);
        scroll->setWidget(page);
        root = new Navigator(scroll, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(root);

        picture = new QWidget;
        picture->setFixedSize(120, 256);
        tile = new QWidget;
        auto* tileLayout = new QVBoxLayout(tile);
        tileLayout->setContentsMargins(0, 10, 0, 10);
        tileLayout->addWidget(new HoverRingAnchor(picture));
        // The actions are fetched through a callback that reads the member, which is why they can
        // be appended after the ring is made.
        ring = new HoverRing(tile, [](QPainter&, const QRectF&) {}, [](QPainter&, const QRectF&) {},
                             [this] { return actions; }, page);
        ring->setGeometry(40, 40, 120, 290);
        for (int i = 0; i < 6; ++i)
            actions.append({QStringLiteral("Action %1").arg(i), &AppIcons::settings, [this, i](const QRect& at) {
                                pressed.append({i, at});
                            }});
        // The empty callback makes this the inert action, and the seventh button in the ring.
        actions.append({QStringLiteral("Unavailable"), &AppIcons::power, {}});
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
    }
    void TearDown() override {
        // The widgets go first, while the members their callbacks refer to still exist; draining
        // then runs what their deletion left queued.
        window.reset();
        drainEvents();
        ReducedMotion::overrideForTests(std::nullopt);
    }

    void enter() {
        QEnterEvent event(QPointF(10, 10), QPointF(10, 10), ring->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(ring, &event);
    }
    void leave() {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(ring, &event);
    }
    void openRing() {
        enter();
        clock.advance(HoverRing::showDelay);
        ASSERT_TRUE(ring->isOpen());
    }

    // Being a member, it is constructed before SetUp runs and so is already there when the ring is
    // made.
    TestClock clock;
    std::unique_ptr<QWidget> window;
    Navigator* root = nullptr;
    QWidget* picture = nullptr;
    QWidget* tile = nullptr;
    HoverRing* ring = nullptr;
    QList<RingAction> actions;
    QList<std::pair<int, QRect>> pressed;
};

}  // namespace

TEST_F(HoverRingTest, OpensAfterTheMouseRestsOnTheTileAndStaysWhenItComesBackInTime) {
    enter();
    // One millisecond short of the delay must not open the ring, and the next one must.
    clock.advance(HoverRing::showDelay - 1ms);
    EXPECT_FALSE(ring->isOpen());
    clock.advance(1ms);
    ASSERT_TRUE(ring->isOpen());
    EXPECT_EQ(HoverRing::openRing(), ring);
    ASSERT_EQ(ring->buttons().size(), 7);
    EXPECT_NE(findNamed(*window, QStringLiteral("Action 0")), nullptr);
    // An action without a press is shown, dimmed and inert.
    EXPECT_TRUE(ring->buttons().first()->isActive());
    EXPECT_FALSE(ring->buttons().last()->isActive());
    // The buttons sit round the picture's centre, the first straight above it.
    const QPoint centre = picture->mapTo(window.get(), picture->rect().center());
    const QPoint first = ring->buttons().first()->mapTo(window.get(), ring->buttons().first()->rect().center());
    EXPECT_NEAR(first.x(), centre.x(), 2);
    // The tile is 120 wide, which lifted is the 138 of the dial test: seven buttons at a radius of
    // 45.
    EXPECT_NEAR(centre.y() - first.y(), 45, 2);

    leave();
    // Coming back one millisecond before the ring would close has to cancel the closing; the full
    // second that follows would show up a timer still running.
    clock.advance(HoverRing::hideDelay - 1ms);
    enter();
    clock.advance(1s);
    EXPECT_TRUE(ring->isOpen());
    leave();
    clock.advance(HoverRing::hideDelay);
    EXPECT_FALSE(ring->isOpen());
    // isOpen() turns false at once, but the buttons are looked for only after queued events,
    // deletions among them, have run.
    drainEvents();
    EXPECT_EQ(findNamed(*window, QStringLiteral("Action 0")), nullptr);
}

TEST_F(HoverRingTest, AShortPassOpensNothing) {
    enter();
    clock.advance(HoverRing::showDelay - 1ms);
    leave();
    clock.advance(1s);
    EXPECT_FALSE(ring->isOpen());
}

TEST_F(HoverRingTest, APressOnTheTileClosesItUntilTheMouseHasLeft) {
    openRing();
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(5, 5));
    drainEvents();
    EXPECT_FALSE(ring->isOpen());
    EXPECT_TRUE(ring->isSuppressed());
    // The mouse has not left, so even a long rest must not reopen the ring. Leaving lifts the
    // suppression, and a fresh entry opens it again.
    clock.advance(1s);
    EXPECT_FALSE(ring->isOpen());
    leave();
    EXPECT_FALSE(ring->isSuppressed());
    openRing();
}

TEST_F(HoverRingTest, AScrollClosesItAtOnce) {
    openRing();
    auto* scroll = window->findChild<QScrollArea*>();
    scroll->verticalScrollBar()->setValue(30);
    drainEvents();
    EXPECT_FALSE(ring->isOpen());
}

TEST_F(HoverRingTest, AButtonRunsItsActionWithItsPlaceAndFoldsTheRing) {
    openRing();
    RingButton* button = ring->buttons().at(2);
    // Taken before the click, since the ring folds afterwards. The action receives the button's
    // rectangle in the window's coordinates, not in the ring's or the page's.
    const QRect expected(button->mapTo(window.get(), QPoint(0, 0)), button->size());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    drainEvents();
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed[0].first, 2);
    EXPECT_EQ(pressed[0].second, expected);
    EXPECT_FALSE(ring->isOpen());
}

TEST_F(HoverRingTest, OneRingIsOpenInTheWholeProcess) {
    auto* other = new HoverRing(new QWidget, {}, {}, [this] { return actions; }, ring->parentWidget());
    other->setGeometry(300, 40, 120, 200);
    other->show();
    openRing();
    // The first ring is sent no leave event, so only the opening of the second can account for its
    // closing.
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), other->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(other, &event);
    clock.advance(HoverRing::showDelay);
    EXPECT_TRUE(other->isOpen());
    EXPECT_FALSE(ring->isOpen());
    EXPECT_EQ(HoverRing::openRing(), other);
}
