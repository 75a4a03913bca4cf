// Key hints: when the badges show (Control held alone for 350 ms by the injected clock) and
// where they sit, and that watching keys takes none of them.

#include "widgets/key_hint.h"

#include "support/pixels.h"
#include "support/test_clock.h"
#include "theme/app_colors.h"
#include "widgets/control_hints.h"
#include "widgets/navigator.h"
#include "widgets/press_scale.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A window with a button under a hint "1" at its right centre, moved 24 pixels left.
class KeyHintTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        button = new PressScale(0.99);
        button->setFixedSize(200, 40);
        button->setTapAction([this] { ++taps; });
        button->setSemanticLabel(QStringLiteral("Devices"));
        hint = new KeyHint(QStringLiteral("1"), button, Qt::AlignRight | Qt::AlignVCenter, QPoint(-24, 0));
        layout->addWidget(hint);
        window.resize(300, 120);
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        button->setFocus();
    }
    void TearDown() override {
        // Nothing stays held for the next test.
        release(Qt::Key_Control);
        release(Qt::Key_Shift);
    }

    QWidget* target() const { return QApplication::focusWidget() ? QApplication::focusWidget() : const_cast<QWidget*>(&window); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyPress(target(), key, modifiers); }
    void release(Qt::Key key) { QTest::keyRelease(target(), key); }
    // A repeat as the platform sends it: a press marked as a repeat, and on X11 a release
    // marked so before it.
    void repeat(Qt::Key key, bool withRelease) {
        if (withRelease) {
            QKeyEvent up(QEvent::KeyRelease, key, Qt::ControlModifier, QString(), true);
            QApplication::sendEvent(target(), &up);
        }
        QKeyEvent down(QEvent::KeyPress, key, Qt::ControlModifier, QString(), true);
        QApplication::sendEvent(target(), &down);
    }
    bool shown() const { return hint->badge() && hint->badge()->isVisible(); }

    TestClock clock;
    QWidget window;
    PressScale* button = nullptr;
    KeyHint* hint = nullptr;
    int taps = 0;
};

}  // namespace

TEST_F(KeyHintTest, ControlHeldAloneFor350MillisecondsShowsTheBadgesUntilReleased) {
    press(Qt::Key_Control);
    clock.advance(ControlHints::holdDelay - 1ms);
    EXPECT_FALSE(shown());
    release(Qt::Key_Control);
    clock.advance(1s);
    EXPECT_FALSE(shown());

    press(Qt::Key_Control);
    clock.advance(ControlHints::holdDelay);
    ASSERT_TRUE(shown());
    EXPECT_EQ(hint->badge()->text(), QStringLiteral("1"));
    EXPECT_TRUE(ControlHints::showing());
    release(Qt::Key_Control);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(ControlHints::showing());
}

TEST_F(KeyHintTest, AnotherKeyWithinTheHoldShowsNone) {
    press(Qt::Key_Control);
    clock.advance(200ms);
    press(Qt::Key_Shift, Qt::ControlModifier);
    clock.advance(2s);
    EXPECT_FALSE(shown());
}

TEST_F(KeyHintTest, RepeatsOfTheHeldControlKeepTheBadges) {
    press(Qt::Key_Control);
    clock.advance(100ms);
    repeat(Qt::Key_Control, false);   // a repeat does not start the hold again
    clock.advance(ControlHints::holdDelay - 100ms);
    ASSERT_TRUE(shown());
    repeat(Qt::Key_Control, false);
    repeat(Qt::Key_Control, true);    // X11: release and press, both marked as repeats
    clock.advance(1s);
    EXPECT_TRUE(shown());
}

TEST_F(KeyHintTest, TheNextKeyHidesThemAndReachesTheControlUntouched) {
    QObject::connect(button, &PressScale::pressStateChanged, [] {});
    press(Qt::Key_Control);
    clock.advance(ControlHints::holdDelay);
    ASSERT_TRUE(shown());
    // Space with Control still held goes on to the focused control.
    press(Qt::Key_Space);
    EXPECT_FALSE(shown());
    EXPECT_EQ(taps, 1);
}

TEST_F(KeyHintTest, TheBadgeSitsInTheWindowAtTheAlignedPlaceAndLetsClicksThrough) {
    press(Qt::Key_Control);
    clock.advance(ControlHints::holdDelay);
    ASSERT_TRUE(shown());
    KeyBadge* badge = hint->badge();
    EXPECT_EQ(badge->parentWidget(), &window);
    EXPECT_TRUE(badge->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QRect box = badge->boxRect().translated(badge->pos());
    const QRect row(button->mapTo(&window, QPoint()), button->size());
    EXPECT_EQ(box.right(), row.right() - 24);
    EXPECT_EQ(box.center().y(), row.center().y());
    EXPECT_GE(box.width(), 18);
    EXPECT_GE(box.height(), 18);
    // A click on the badge reaches the control under it.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(taps, 1);
}

TEST_F(KeyHintTest, TheBadgeFollowsWhenAnAncestorMoves) {
    // The hint in a holder of its own: moving the holder leaves the hint where it is in it.
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(hint);
    window.layout()->addWidget(holder);
    window.layout()->activate();
    QApplication::processEvents();
    press(Qt::Key_Control);
    clock.advance(ControlHints::holdDelay);
    ASSERT_TRUE(shown());
    const QPoint hintInHolder = hint->pos();
    // Moved by (20, 10) at the same size.
    window.layout()->setContentsMargins(40, 30, 0, 10);
    window.layout()->activate();
    QApplication::processEvents();
    ASSERT_EQ(hint->pos(), hintInHolder);
    ASSERT_EQ(holder->pos(), QPoint(40, 30));
    const QRect box = hint->badge()->boxRect().translated(hint->badge()->pos());
    const QRect row(button->mapTo(&window, QPoint()), button->size());
    EXPECT_EQ(box.right(), row.right() - 24);
    EXPECT_EQ(box.center().y(), row.center().y());
}

// A page with a hint in a navigator, and a sheet pushed over it: the badge is drawn under the
// sheet, not over it.
TEST(KeyHintUnderASheet, TheBadgeStaysUnderPagesPushedOverItsOwn) {
    TestClock clock;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(20, 20, 20, 20);
    auto* button = new PressScale(0.99);
    button->setFixedSize(200, 40);
    button->setTapAction([] {});
    auto* hint = new KeyHint(QStringLiteral("1"), button, Qt::AlignRight | Qt::AlignVCenter, QPoint(-24, 0));
    pageLayout->addWidget(hint);
    pageLayout->addStretch(1);
    auto* navigator = new Navigator(page);
    layout->addWidget(navigator);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    button->setFocus();

    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Control);
    clock.advance(ControlHints::holdDelay);
    ASSERT_NE(hint->badge(), nullptr);
    EXPECT_EQ(hint->badge()->parentWidget(), page);
    // Beside the key's text, on the badge's accent ground.
    const QRect box = hint->badge()->boxRect();
    const QPoint badgeMiddle = hint->badge()->mapTo(&window, QPoint(box.left() + 3, box.center().y()));
    const QColor accentSeen = window.grab().toImage().pixelColor(badgeMiddle);
    EXPECT_LT(colorDistance(accentSeen, AppColors::accent()), 40);

    // A sheet: a page that is not opaque and paints its own ground.
    auto* sheet = new QWidget;
    sheet->setAutoFillBackground(true);
    QPalette ground = sheet->palette();
    ground.setColor(QPalette::Window, Qt::blue);
    sheet->setPalette(ground);
    navigator->push(sheet, Navigator::Transition::none, false);
    QApplication::processEvents();
    EXPECT_TRUE(ControlHints::showing());
    const QColor underSheet = window.grab().toImage().pixelColor(badgeMiddle);
    EXPECT_EQ(underSheet, QColor(Qt::blue));
    QTest::keyRelease(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Control);
}

// Its own suite: under ctest every suite runs in a process of its own, so nothing installed
// the watcher before.
TEST(KeyHintWithoutText, NeverInstallsTheKeyWatcher) {
    if (ControlHints::installed()) GTEST_SKIP() << "an earlier test in this process installed the watcher";
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* hint = new KeyHint(QString(), new QWidget);
    layout->addWidget(hint);
    window.show();
    EXPECT_FALSE(ControlHints::installed());
    EXPECT_EQ(hint->badge(), nullptr);
}
