#include "widgets/pull_to_refresh.h"

#include "support/run_task.h"
#include "support/test_clock.h"
#include "widgets/spinner.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A list taller than its window, with a refresh that takes a second of the test's clock.
struct PulledList {
    PulledList() {
        area.setWidgetResizable(false);
        content.setFixedSize(300, 3000);
        area.setWidget(&content);
        area.resize(300, 400);
        area.show();
        pull = new PullToRefresh(&area, [this]() -> QCoro::Task<> {
            ++refreshes;
            co_await Clock::current().sleep(1s);
        });
    }
    ~PulledList() { area.takeWidget(); }
    // One wheel notch up (positive) or down (negative), or a touchpad slide of `pixels`.
    void wheel(int notches, int pixels = 0) {
        const QPoint at(150, 200);
        QWheelEvent event(at, area.viewport()->mapToGlobal(at), QPoint(0, pixels), QPoint(0, notches * 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area.viewport(), &event);
    }

    TestClock clock;
    QScrollArea area;
    QWidget content;
    PullToRefresh* pull = nullptr;
    int refreshes = 0;
};

}  // namespace

TEST(PullToRefresh, PullingFarEnoughPastTheTopRefreshesOnceAndShowsTheSpinnerUntilItEnds) {
    PulledList list;
    list.wheel(1);
    EXPECT_EQ(list.refreshes, 0);
    EXPECT_DOUBLE_EQ(list.pull->pulled(), PullToRefresh::pixelsPerNotch);
    list.wheel(1);
    EXPECT_EQ(list.refreshes, 1);
    EXPECT_TRUE(list.pull->refreshing());
    EXPECT_TRUE(list.pull->indicator()->isVisible());
    // More pulling while it runs starts nothing.
    list.wheel(3);
    EXPECT_EQ(list.refreshes, 1);
    list.clock.advance(1s);
    ASSERT_TRUE(test::waitUntil([&] { return !list.pull->refreshing(); }));
    EXPECT_FALSE(list.pull->indicator()->isVisible());
    // A touchpad pulls by its pixels.
    list.wheel(0, 85);
    EXPECT_EQ(list.refreshes, 2);
    list.clock.advance(1s);
}

TEST(PullToRefresh, OnlyAListAtItsTopIsPulledAndAPauseLetsGo) {
    PulledList list;
    list.area.verticalScrollBar()->setValue(200);
    list.wheel(1);
    list.wheel(1);
    EXPECT_EQ(list.refreshes, 0);
    EXPECT_DOUBLE_EQ(list.pull->pulled(), 0);

    list.area.verticalScrollBar()->setValue(0);
    list.wheel(1);
    list.clock.advance(PullToRefresh::letGo);
    list.wheel(1);
    EXPECT_EQ(list.refreshes, 0);
    // Turning down in between lets go as well; the first notch back up only returns to the top.
    list.wheel(-1);
    EXPECT_DOUBLE_EQ(list.pull->pulled(), 0);
    list.wheel(1);
    ASSERT_EQ(list.area.verticalScrollBar()->value(), 0);
    list.wheel(1);
    EXPECT_EQ(list.refreshes, 0);
    list.wheel(1);
    EXPECT_EQ(list.refreshes, 1);
    list.clock.advance(1s);
}
