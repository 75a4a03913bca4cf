/*
 * Sends synthesized mouse and context-menu events to real widgets and checks which right-click
 * target answers, and where TapTargetInset puts its control. A press on a child travels up through
 * its parents until a target takes it, so the tests nest widgets and count the callbacks at each
 * level. Callbacks get global points, so the checks convert local points with mapToGlobal before
 * comparing. Widgets are shown before events are sent or positions read, so that their geometry is
 * settled.
 */
#include "widgets/right_click.h"

#include "widgets/press_scale.h"
#include "widgets/secondary_tap.h"
#include "widgets/tap_target_inset.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A child that takes no clicks and counts the context menus it is offered.
class MenuCounter : public QWidget {
public:
    using QWidget::QWidget;
    int menus = 0;

protected:
    // The base handler would ignore the event and let it go on to the parent; counting without
    // calling it leaves the event accepted, so it ends here.
    void contextMenuEvent(QContextMenuEvent*) override { ++menus; }
};

void offerMenu(QWidget* widget, QContextMenuEvent::Reason reason) {
    QContextMenuEvent event(reason, QPoint(5, 5), widget->mapToGlobal(QPoint(5, 5)));
    // sendEvent delivers before it returns, so the caller can read its counters on the next line.
    QApplication::sendEvent(widget, &event);
}

}  // namespace

TEST(SecondaryTap, FiresWhenTheButtonGoesDownAnywhereOverItsContent) {
    QList<QPoint> fired;
    auto* content = new QWidget;
    auto* child = new MenuCounter(content);
    child->setGeometry(10, 10, 50, 30);
    SecondaryTap tap(content, [&](const QPoint& at) { fired << at; });
    tap.resize(200, 100);
    tap.show();

    // (7, 8) in the child is (17, 18) in the content, as the child sits at (10, 10); the callback
    // must get the global point of the press itself.
    QTest::mousePress(child, Qt::RightButton, {}, QPoint(7, 8));
    // Once, although the press travelled from the child up to the frame.
    ASSERT_EQ(fired.size(), 1);
    EXPECT_EQ(fired[0], child->mapToGlobal(QPoint(7, 8)));
    QTest::mouseRelease(child, Qt::RightButton, {}, QPoint(7, 8));
    EXPECT_EQ(fired.size(), 1);

    // The platform's context-menu event that follows is swallowed; a keyboard one is not.
    offerMenu(child, QContextMenuEvent::Mouse);
    EXPECT_EQ(child->menus, 0);
    offerMenu(child, QContextMenuEvent::Keyboard);
    EXPECT_EQ(child->menus, 1);

    // Other buttons are not right clicks.
    QTest::mouseClick(child, Qt::LeftButton);
    QTest::mouseClick(child, Qt::MiddleButton);
    EXPECT_EQ(fired.size(), 1);
}

TEST(RightClick, TheNearestTargetTakesTheClickAndALeftClickStillTaps) {
    int outer = 0, inner = 0, taps = 0;
    QPoint at;
    auto* row = new PressScale(0.99);
    row->setTapAction([&] { ++taps; });
    row->setSecondaryTapAction([&](const QPoint& p) {
        ++inner;
        at = p;
    });
    SecondaryTap tap(row, [&](const QPoint&) { ++outer; });
    tap.resize(200, 48);
    tap.show();

    QTest::mousePress(row, Qt::RightButton, {}, QPoint(30, 20));
    QTest::mouseRelease(row, Qt::RightButton, {}, QPoint(30, 20));
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer, 0);
    EXPECT_EQ(at, row->mapToGlobal(QPoint(30, 20)));
    EXPECT_EQ(taps, 0);

    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(inner, 1);

    // A disabled row gives its right clicks up.
    row->setEnabled(false);
    EXPECT_FALSE(RightClick::isAttached(row));
    row->setEnabled(true);
    EXPECT_TRUE(RightClick::isAttached(row));
}

TEST(RightClick, EndsWithItsTarget) {
    auto* target = new QWidget;
    RightClick::attach(target, [](const QPoint&) {});
    EXPECT_TRUE(RightClick::isAttached(target));
    delete target;
    // Here target is just an address to look up: the answer must come without reading through it.
    EXPECT_FALSE(RightClick::isAttached(target));
}

TEST(TapTargetInset, ShiftsTheControlHalfTheExtraTowardsItsEdge) {
    const struct {
        TapTargetInset::Direction direction;
        QPoint position;
    } cases[] = {
        {TapTargetInset::Direction::up, {0, -4}},
        {TapTargetInset::Direction::right, {4, 0}},
        {TapTargetInset::Direction::down, {0, 4}},
        {TapTargetInset::Direction::left, {-4, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.direction));
        auto* control = new QWidget;
        control->setFixedSize(34, 34);
        TapTargetInset inset(control, 8, c.direction);
        inset.resize(inset.sizeHint());
        inset.show();
        EXPECT_EQ(inset.size(), QSize(34, 34));
        // Half of the extra 8 is 4, so up gives y = -4 and right gives x = 4. The inset's own size
        // stays 34 x 34: the control is moved, not given more room.
        EXPECT_EQ(control->pos(), c.position);
    }
}
