/*
 * Checks the holder that brings a pill button in and out: setShown drives progress between 0 and
 * 1, at once under reduced motion and otherwise through a QVariantAnimation. The pill is visible
 * and takes the pointer only while it is shown.
 */
#include "phones/add_pill_switch.h"

#include "../widgets/widget_fixtures.h"

#include <QPushButton>
#include <QVariantAnimation>
#include <gtest/gtest.h>

TEST(AddPillSwitch, UnderReducedMotionThePillComesAndGoesAtOnce) {
    ReducedMotionGuard still(true);
    QWidget window;
    auto* pill = new QPushButton(QStringLiteral("Add phone"));
    auto* holder = new AddPillSwitch(pill, &window);
    window.show();
    EXPECT_FALSE(pill->isVisible());
    holder->setShown(true);
    EXPECT_DOUBLE_EQ(holder->progress(), 1);
    EXPECT_TRUE(pill->isVisible());
    holder->setShown(false);
    EXPECT_DOUBLE_EQ(holder->progress(), 0);
    EXPECT_FALSE(pill->isVisible());
}

TEST(AddPillSwitch, AShownSwitchAnimatesOverItsDuration) {
    ReducedMotionGuard moving(false);
    QWidget window;
    auto* pill = new QPushButton(QStringLiteral("Add phone"));
    auto* holder = new AddPillSwitch(pill, &window);
    window.show();
    holder->setShown(true);
    // The animation is a child of the holder and is reached as such, so it must keep that parent
    // for this test to find it.
    auto* animation = holder->findChild<QVariantAnimation*>();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
    EXPECT_EQ(animation->duration(), int(AddPillSwitch::duration.count()));
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::OutBack);
    // Jumping to the end finishes the run without waiting for real time.
    animation->setCurrentTime(animation->duration());
    EXPECT_DOUBLE_EQ(holder->progress(), 1);
    holder->setShown(false);
    // The same animation serves both directions, so the easing has to be changed on each turn.
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::InCubic);
    animation->setCurrentTime(animation->duration());
    EXPECT_FALSE(pill->isVisible());
}

TEST(AddPillSwitch, WhileNothingShowsItTakesNoPressesOrWheelTurns) {
    ReducedMotionGuard still(true);
    QWidget window;
    window.resize(200, 200);
    auto* pill = new QPushButton(QStringLiteral("Add phone"));
    auto* holder = new AddPillSwitch(pill, &window);
    holder->setGeometry(50, 50, 100, 40);
    window.show();
    // The middle of the holder, which spans x 50 to 150 and y 50 to 90. While the pill is away
    // childAt must find nothing there, not even the holder, or it would swallow presses meant for
    // what lies beneath.
    const QPoint inside(100, 70);
    EXPECT_EQ(window.childAt(inside), nullptr);
    holder->setShown(true);
    EXPECT_EQ(window.childAt(inside), pill);
    holder->setShown(false);
    EXPECT_EQ(window.childAt(inside), nullptr);
}
