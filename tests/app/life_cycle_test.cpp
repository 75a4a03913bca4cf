#include "platform/life_cycle.h"

#include "support/run_task.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

// The system's source over real windows of the offscreen platform. The source outlives the
// windows it watched, as it does in the program, and finds the windows made after it.
TEST(SystemLifeCycle, FollowsAWindowThroughMinimisingHidingAndComingBack) {
    LifeCycle::setCurrent(nullptr);
    LifeCycle& life = LifeCycle::current();
    QList<LifeCycle::State> told;
    const auto listening = QObject::connect(&life, &LifeCycle::stateChanged, [&](LifeCycle::State s) { told.append(s); });

    QWidget window;
    window.resize(320, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    test::drainEvents();
    EXPECT_EQ(life.state(), LifeCycle::State::resumed);

    window.showMinimized();
    test::drainEvents();
    if (!(window.windowHandle()->windowStates() & Qt::WindowMinimized)) {
        QObject::disconnect(listening);
        GTEST_SKIP() << "this platform does not minimise windows";
    }
    EXPECT_EQ(life.state(), LifeCycle::State::hidden) << "a minimised window counts as hidden";

    window.showNormal();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    test::drainEvents();
    EXPECT_EQ(life.state(), LifeCycle::State::resumed);

    window.hide();
    test::drainEvents();
    EXPECT_EQ(life.state(), LifeCycle::State::hidden) << "so does one no longer shown";
    EXPECT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), LifeCycle::State::hidden);
    QObject::disconnect(listening);
}
