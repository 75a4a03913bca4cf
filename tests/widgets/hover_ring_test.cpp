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
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace test;
using namespace std::chrono_literals;

TEST(HoverRingDial, ButtonsAndRadiusFollowTheLiftedWidth) {
    struct Case { int count; qreal width; qreal button; qreal radius; };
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
    EXPECT_NEAR(one[0].y(), -30, 1e-9);
    // The first straight above the centre, the rest clockwise.
    const QList<QPointF> four = HoverRing::spots(4, 10);
    EXPECT_NEAR(four[1].x(), 10, 1e-9);
    EXPECT_NEAR(four[1].y(), 0, 1e-9);
}

TEST(HoverRingDial, TheFanTakesLongerByOneStepPerButtonAndTheSpringOvershoots) {
    EXPECT_EQ(HoverRing::fanDuration(7), 660ms);
    EXPECT_EQ(HoverRing::fanDuration(1), 420ms);
    // Seven buttons over the 660 ms fan: each travels for 420 ms, the last starting 240 ms in.
    struct Travel { int index; qreal atMs; qreal progress; };
    const Travel travels[] = {
        {0, 0, 0}, {0, 210, 0.5}, {0, 420, 1},
        {6, 240, 0}, {6, 450, 0.5}, {6, 660, 1},
        {3, 120, 0}, {3, 330, 0.5},
    };
    for (const auto& c : travels) {
        SCOPED_TRACE(c.index * 1000 + c.atMs);
        EXPECT_NEAR(HoverRing::buttonProgress(c.index, 7, c.atMs / 660), c.progress, 1e-9);
    }
    qreal peak = 0;
    for (int ms = 0; ms <= 1000; ms += 5) peak = std::max(peak, HoverRing::springAt(ms / 1000.0));
    EXPECT_GT(peak, 1.0);
    EXPECT_NEAR(HoverRing::springAt(0), 0, 1e-9);
    EXPECT_NEAR(HoverRing::springAt(1.0), 1, 1e-3);
}

namespace {

// A tile's picture that counts the presses reaching it.
class Picture final : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        event->accept();
    }
};

class HoverRingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReducedMotion::overrideForTests(true);
        window = std::make_unique<QWidget>();
        window->resize(600, 500);
        auto* scroll = new QScrollArea;
        auto* page = new QWidget;
        page->setFixedSize(560, 1200);
        scroll->setWidget(page);
        root = new Navigator(scroll, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(root);

        picture = new Picture;
        picture->setFixedSize(120, 256);
        tile = new QWidget;
        auto* tileLayout = new QVBoxLayout(tile);
        tileLayout->setContentsMargins(0, 10, 0, 10);
        tileLayout->addWidget(new HoverRingAnchor(picture));
        ring = new HoverRing(tile, [](QPainter&, const QRectF&) {}, [](QPainter&, const QRectF&) {},
                             [this] { return actions; }, page);
        ring->setGeometry(40, 40, 120, 290);
        for (int i = 0; i < 6; ++i)
            actions.append({QStringLiteral("Action %1").arg(i), &AppIcons::settings, [this, i](const QRect& at) {
                                pressed.append({i, at});
                            }});
        actions.append({QStringLiteral("Unavailable"), &AppIcons::power, {}});
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        QCursor::setPos(window->mapToGlobal(QPoint(590, 490)));   // away from every tile
        drainEvents();
    }
    void TearDown() override {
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
    // Moves the real cursor to `at` in the ring's coordinates.
    void moveTo(QPoint at) {
        QTest::mouseMove(window.get(), ring->mapTo(window.get(), at));
        drainEvents();
    }
    QPoint inWindow(const QWidget* w) const { return w->mapTo(window.get(), w->rect().center()); }
    // Clicks whatever takes the mouse at `at` in the window, masks and all.
    void clickAt(QPoint at) {
        QWidget* target = window->childAt(at);
        if (!target) target = window.get();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window.get(), at));
        drainEvents();
    }

    TestClock clock;
    std::unique_ptr<QWidget> window;
    Navigator* root = nullptr;
    Picture* picture = nullptr;
    QWidget* tile = nullptr;
    HoverRing* ring = nullptr;
    QList<RingAction> actions;
    QList<std::pair<int, QRect>> pressed;
};

}  // namespace

TEST_F(HoverRingTest, OpensAfterTheMouseRestsOnTheTileAndStaysWhenItComesBackInTime) {
    enter();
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
    EXPECT_NEAR(centre.y() - first.y(), 45, 2);

    leave();
    clock.advance(HoverRing::hideDelay - 1ms);
    enter();
    clock.advance(1s);
    EXPECT_TRUE(ring->isOpen());
    leave();
    clock.advance(HoverRing::hideDelay);
    EXPECT_FALSE(ring->isOpen());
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
    clock.advance(1s);
    EXPECT_FALSE(ring->isOpen());
    leave();
    EXPECT_FALSE(ring->isSuppressed());
    openRing();
}

TEST_F(HoverRingTest, AScrollOrAResizeClosesItAtOnceUntilTheMouseComesBack) {
    openRing();
    auto* scroll = window->findChild<QScrollArea*>();
    scroll->verticalScrollBar()->setValue(30);
    drainEvents();
    EXPECT_FALSE(ring->isOpen());
    clock.advance(1s);
    EXPECT_FALSE(ring->isOpen());

    leave();
    openRing();
    window->resize(620, 520);
    drainEvents();
    EXPECT_FALSE(ring->isOpen());
    clock.advance(1s);
    EXPECT_FALSE(ring->isOpen());
    leave();
    openRing();
}

TEST_F(HoverRingTest, RealMouseMovesOpenItAndAScrollUnderTheRestingMouseKeepsItShut) {
    moveTo(QPoint(-20, -20));
    moveTo(QPoint(60, 150));
    clock.advance(HoverRing::showDelay - 1ms);
    EXPECT_FALSE(ring->isOpen());
    clock.advance(1ms);
    ASSERT_TRUE(ring->isOpen());

    window->findChild<QScrollArea*>()->verticalScrollBar()->setValue(20);
    drainEvents();
    clock.advance(1s);
    EXPECT_FALSE(ring->isOpen());

    // Away past the ring's area and back: the hover is renewed.
    moveTo(QPoint(400, 150));
    clock.advance(1s);
    moveTo(QPoint(60, 150));
    clock.advance(HoverRing::showDelay);
    EXPECT_TRUE(ring->isOpen());
    moveTo(QPoint(400, 150));
    clock.advance(HoverRing::hideDelay);
    EXPECT_FALSE(ring->isOpen());
}

TEST_F(HoverRingTest, APressAtTheCentreWhileTheButtonsStartOutReachesTheTile) {
    ReducedMotion::overrideForTests(false);
    openRing();
    ASSERT_LT(ring->fan(), 0.2);
    clickAt(inWindow(picture));
    EXPECT_EQ(picture->presses, 1);
    EXPECT_TRUE(pressed.isEmpty());
    EXPECT_FALSE(ring->isOpen());
    EXPECT_TRUE(ring->isSuppressed());
}

TEST_F(HoverRingTest, AButtonWithoutAnActionIsDimmedAndStillUnderTheMouse) {
    openRing();
    RingButton* live = ring->buttons().first();
    RingButton* inert = ring->buttons().last();
    EXPECT_FALSE(live->isDimmed());
    EXPECT_EQ(live->currentOpacity(), 1);
    EXPECT_TRUE(inert->isDimmed());
    EXPECT_LT(inert->currentOpacity(), 1);
    for (RingButton* button : {live, inert}) {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(button, &event);
    }
    EXPECT_EQ(live->tint(), 1);
    EXPECT_EQ(inert->tint(), 0);
}

TEST_F(HoverRingTest, AButtonShowsItsTipAfterTheMouseRestsOnIt) {
    openRing();
    RingButton* button = ring->buttons().at(1);
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(button, &event);
    clock.advance(RingButton::tipDelay - 1ms);
    EXPECT_FALSE(QToolTip::isVisible());
    clock.advance(1ms);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Action 1"));
    QEvent gone(QEvent::Leave);
    QApplication::sendEvent(button, &gone);
}

TEST_F(HoverRingTest, AButtonOutsideTheTileHidesTheRingAndTheTileReopensItAfterTheDelay) {
    // A wide, low picture puts the top button above the tile.
    picture->setFixedSize(200, 40);
    ring->setGeometry(40, 200, 200, 60);
    drainEvents();
    moveTo(QPoint(100, 30));
    clock.advance(HoverRing::showDelay);
    ASSERT_TRUE(ring->isOpen());
    RingButton* top = ring->buttons().first();
    const QPoint at = inWindow(top);
    ASSERT_FALSE(QRect(ring->mapTo(window.get(), QPoint(0, 0)), ring->size()).contains(at));

    QTest::mouseMove(window.get(), at);
    clickAt(at);
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed[0].first, 0);
    EXPECT_FALSE(ring->isOpen());
    EXPECT_FALSE(ring->isSuppressed());
    clock.advance(1s);
    EXPECT_FALSE(ring->isOpen());

    moveTo(QPoint(100, 30));
    clock.advance(HoverRing::showDelay - 1ms);
    EXPECT_FALSE(ring->isOpen());
    clock.advance(1ms);
    EXPECT_TRUE(ring->isOpen());
}

TEST_F(HoverRingTest, RefreshingTakesTheProvidersNewActionsInPlace) {
    openRing();
    RingButton* first = ring->buttons().first();
    actions[0].label = QStringLiteral("Renamed");
    actions.removeLast();
    ring->refreshActions();
    drainEvents();
    ASSERT_EQ(ring->buttons().size(), 6);
    EXPECT_EQ(ring->buttons().first(), first);
    EXPECT_NE(findNamed(*window, QStringLiteral("Renamed")), nullptr);
    EXPECT_EQ(findNamed(*window, QStringLiteral("Unavailable")), nullptr);
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed[0].first, 0);
}

TEST_F(HoverRingTest, TheRingFollowsItsTileAndShutsWhenThePictureHides) {
    openRing();
    ring->move(ring->pos() + QPoint(30, 20));
    drainEvents();
    const QPoint centre = inWindow(picture);
    const QPoint first = inWindow(ring->buttons().first());
    EXPECT_NEAR(first.x(), centre.x(), 2);
    EXPECT_NEAR(centre.y() - first.y(), 45, 2);

    ring->anchor()->hide();
    drainEvents();
    EXPECT_FALSE(ring->isOpen());
    EXPECT_TRUE(ring->buttons().isEmpty());
}

TEST_F(HoverRingTest, AButtonRunsItsActionWithItsPlaceAndFoldsTheRing) {
    openRing();
    RingButton* button = ring->buttons().at(2);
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
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), other->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(other, &event);
    clock.advance(HoverRing::showDelay);
    EXPECT_TRUE(other->isOpen());
    EXPECT_FALSE(ring->isOpen());
    EXPECT_EQ(HoverRing::openRing(), other);
}
