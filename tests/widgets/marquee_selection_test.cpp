// Marquee selection: when a press becomes a band, what the band chooses, and what it leaves alone.

#include "widgets/marquee_selection.h"

#include "support/run_task.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace test;

namespace {

class Marquee : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(500, 300);
        list = new QWidget;
        // Three items in a row, 100 wide with 20 between them, and a bar above them.
        for (const auto& [id, x] : {std::pair{"A", 20}, std::pair{"B", 140}, std::pair{"C", 260}}) {
            auto* item = new QWidget(list);
            item->setGeometry(x, 100, 100, 100);
            items.insert(QString::fromLatin1(id), item);
        }
        bar = new QWidget(list);
        bar->setGeometry(0, 0, 500, 40);
        marquee = new MarqueeSelection(
            list, [this] { return items; }, [this] { return chosen; },
            [this](const QSet<QString>& now) {
                chosen = now;
                ++changes;
            },
            window.get());
        marquee->setBlockers([this] { return QList<QWidget*>{bar}; });
        marquee->setOnEmptyClick([this] { ++emptyClicks; });
        marquee->setGeometry(window->rect());
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
    }
    void TearDown() override { window.reset(); }

    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = {}) {
        QMouseEvent event(type, at, at, list->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(list, &event);
    }
    void press(QPointF at, Qt::KeyboardModifiers modifiers = {}) {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    void move(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }

    std::unique_ptr<QWidget> window;
    QWidget* list = nullptr;
    QWidget* bar = nullptr;
    MarqueeSelection* marquee = nullptr;
    QHash<QString, QWidget*> items;
    QSet<QString> chosen;
    int changes = 0;
    int emptyClicks = 0;
};

}  // namespace

TEST_F(Marquee, AMoveUnderFourPixelsIsAnEmptyClickAndFourStartTheBand) {
    press(QPointF(10, 250));
    move(QPointF(10 + 3.9, 250));
    EXPECT_FALSE(marquee->isDragging());
    release(QPointF(13.9, 250));
    EXPECT_EQ(emptyClicks, 1);
    EXPECT_EQ(changes, 0);

    press(QPointF(10, 250));
    move(QPointF(14, 250));
    EXPECT_TRUE(marquee->isDragging());
    // A plain drag over nothing reports the empty choice at once.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(chosen.isEmpty());
    release(QPointF(14, 250));
    EXPECT_EQ(emptyClicks, 1);
    EXPECT_FALSE(marquee->isTracking());
}

TEST_F(Marquee, AShiftDragAddsToTheChoiceAsItWasAtThePress) {
    chosen = {QStringLiteral("A")};
    press(QPointF(150, 250), Qt::ShiftModifier);
    move(QPointF(300, 150));
    EXPECT_EQ(chosen, (QSet<QString>{"A", "B", "C"}));
    // Off C again, and C leaves; A stays whatever the band covers.
    move(QPointF(200, 150));
    EXPECT_EQ(chosen, (QSet<QString>{"A", "B"}));
    release(QPointF(200, 150));
    EXPECT_EQ(emptyClicks, 0);
}

TEST_F(Marquee, APlainDragReplacesTheChoiceAndTouchingEdgesDoNotCount) {
    chosen = {QStringLiteral("A")};
    press(QPointF(150, 250));
    move(QPointF(260, 199));   // over B; the band's right edge only meets C's left one
    EXPECT_EQ(chosen, (QSet<QString>{"B"}));
    move(QPointF(150, 200));   // the band's top meets B's bottom: no overlap
    EXPECT_TRUE(chosen.isEmpty());
    release(QPointF(150, 200));
}

TEST_F(Marquee, PressesOnItemsBlockersOtherButtonsOrWithTwoButtonsStartNothing) {
    press(QPointF(20, 100));   // an item's top-left corner belongs to it
    move(QPointF(100, 250));
    EXPECT_FALSE(marquee->isTracking());
    press(QPointF(30, 20));    // the bar
    EXPECT_FALSE(marquee->isTracking());
    send(QEvent::MouseButtonPress, QPointF(10, 250), Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(marquee->isTracking());
    send(QEvent::MouseButtonPress, QPointF(10, 250), Qt::LeftButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_FALSE(marquee->isTracking());
    // A press the system made up from a touch is no mouse.
    QMouseEvent touch(QEvent::MouseButtonPress, QPointF(10, 250), QPointF(10, 250), list->mapToGlobal(QPointF(10, 250)),
                      Qt::LeftButton, Qt::LeftButton, {}, Qt::MouseEventSynthesizedBySystem);
    QApplication::sendEvent(list, &touch);
    EXPECT_FALSE(marquee->isTracking());
    // Right and bottom edges are outside an item: a press there is on empty space.
    press(QPointF(120, 250));
    EXPECT_TRUE(marquee->isTracking());
    marquee->cancel();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(emptyClicks, 0);
}

TEST_F(Marquee, ACancelledBandEndsWithoutAnEmptyClick) {
    press(QPointF(10, 250));
    move(QPointF(200, 150));
    EXPECT_TRUE(marquee->isDragging());
    marquee->cancel();
    EXPECT_FALSE(marquee->isDragging());
    release(QPointF(200, 150));
    EXPECT_EQ(emptyClicks, 0);
    // The list going out of sight cancels too.
    press(QPointF(10, 250));
    marquee->hide();
    EXPECT_FALSE(marquee->isTracking());
    release(QPointF(10, 250));
    EXPECT_EQ(emptyClicks, 0);
}
