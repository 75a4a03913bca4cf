/*
 * Sends pointer, key, focus, hover and accessibility input to a pressable control and checks what
 * it runs, how it draws and what it reports. Most tests build a Fixture, whose counters are raised
 * by the control's own actions. Time is under the tests' control: a test clock drives the long
 * press, and animations are moved by seeking, so nothing waits in real time. Palette and reduced
 * motion are switched through guards that live as long as their scope.
 */
#include "widgets/press_scale.h"

#include "widget_fixtures.h"
#include "animation_seek.h"

#include "support/run_task.h"
#include "support/test_clock.h"
#include "widgets/app_icon_button.h"
#include "theme/app_icons.h"
#include "theme/press_style.h"
#include "widgets/halo.h"
#include "widgets/press_scale_accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// A pressable with a label inside, in a window of its own, counting what it runs.
struct Fixture {
    // The layout makes the window the parent of the control, so the window deletes it and the two
    // raw pointers below are valid as long as the fixture lives.
    QWidget window;
    PressScale* press;
    QLabel* label;
    int taps = 0;
    int longPresses = 0;

    // The two flags choose which actions are set, and with them whether the control is active at
    // all. The actions capture this, so the counters have to be read from this same fixture.
    explicit Fixture(bool tap = true, bool longPress = false) {
        press = new PressScale(0.96);
        label = new QLabel(QStringLiteral("Row"));
        press->setContent(label);
        (new QVBoxLayout(&window))->addWidget(press);
        if (tap) press->setTapAction([this] { ++taps; });
        if (longPress) press->setLongPressAction([this] { ++longPresses; });
        window.resize(200, 80);
        window.show();
    }
};

// The event goes straight to the widget, so the test needs neither an active window nor real
// focus. No release is sent: a tap counted after this call ran on the key press itself.
void sendKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(widget, &press);
}

// Delivers just the focus event with its reason. Real focus does not move, so the tests do not
// depend on the window system activating the window.
void focusBy(QWidget* widget, Qt::FocusReason reason) {
    QFocusEvent in(QEvent::FocusIn, reason);
    QApplication::sendEvent(widget, &in);
}

// A halo is a sibling of its target, not a child, so the search covers the direct children of the
// target's parent. The target must have a parent; null means no halo was made for it.
Halo* haloOf(QWidget* target) {
    for (auto* halo : target->parentWidget()->findChildren<Halo*>(Qt::FindDirectChildrenOnly))
        if (halo->target() == target) return halo;
    return nullptr;
}

}  // namespace

TEST(PressScale, WithoutActionsItNeitherDimsNorTakesFocusNorActsAsAButton) {
    Fixture f(false);
    EXPECT_FALSE(f.press->isActive());
    EXPECT_EQ(f.press->currentOpacity(), 1);
    EXPECT_EQ(f.press->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(f.press->testAttribute(Qt::WA_SetCursor));
    QTest::mousePress(f.press, Qt::LeftButton);
    EXPECT_FALSE(f.press->pressState().pressed);
    EXPECT_EQ(f.press->currentScale(), 1);
    QTest::mouseRelease(f.press, Qt::LeftButton);
    // With nothing to run, the control is a plain container to a screen reader, so its content is
    // not announced as a button.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.press)->role(), QAccessible::Client);
}

TEST(PressScale, TapsRunOnReleaseWithTheirHapticImpactFirst) {
    HapticLog haptics;
    Fixture f;
    f.press->setHaptic(true);
    // Replaces the fixture's own action, so taps is still raised once for a tap. The check sits
    // inside the action because afterwards the order of impact and action could no longer be told.
    f.press->setTapAction([&] {
        EXPECT_EQ(haptics.impacts.size(), 1);   // the impact comes before the action
        ++f.taps;
    });
    EXPECT_EQ(f.press->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(f.press->focusPolicy(), Qt::TabFocus);

    QTest::mousePress(f.press, Qt::LeftButton);
    EXPECT_TRUE(f.press->pressState().pressed);
    EXPECT_EQ(f.taps, 0);
    QTest::mouseRelease(f.press, Qt::LeftButton);
    EXPECT_FALSE(f.press->pressState().pressed);
    EXPECT_EQ(f.taps, 1);
    EXPECT_EQ(haptics.impacts, (QList<HapticImpact>{HapticImpact::light}));

    // A press that travels beyond the slop is no tap.
    QTest::mousePress(f.press, Qt::LeftButton, {}, QPoint(20, 10));
    // The pointer moves 40 pixels but stays inside the control, so it is the distance that ends
    // the press, not leaving the widget.
    QTest::mouseMove(f.press, QPoint(60, 10));
    EXPECT_FALSE(f.press->pressState().pressed);
    QTest::mouseRelease(f.press, Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(f.taps, 1);
}

TEST(PressScale, DisabledDimsByPaletteAndIgnoresEverything) {
    for (const AppPalette* palette : {&AppPalette::darkPalette(), &AppPalette::lightPalette()}) {
        // Set before the fixture is built, so the control is created under the palette whose
        // opacity is expected below.
        PaletteGuard guard(*palette);
        SCOPED_TRACE(palette->dark ? "dark" : "light");
        Fixture f;
        f.window.hide();   // unseen: it takes its dimming at once
        f.press->setEnabled(false);
        const style::Press& st = f.press->pressStyle();
        EXPECT_NEAR(f.press->currentOpacity(), palette->dark ? st.disabledOpacityDark : st.disabledOpacityLight, 1e-9);
        // Shown again so that the click, the key and the direct call are refused because the
        // control is disabled, not because it is hidden.
        f.window.show();
        QTest::mouseClick(f.press, Qt::LeftButton);
        sendKey(f.press, Qt::Key_Return);
        f.press->activate();
        EXPECT_EQ(f.taps, 0);
        EXPECT_FALSE(f.press->isActive());
        EXPECT_FALSE(f.press->pressState().pressed);
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(f.press)->state().disabled);
    }
}

TEST(PressScale, DimmedDrawsAsDisabledButStillTaps) {
    Fixture f;
    f.window.hide();
    f.press->setDimmed(true);
    // Dimming borrows the disabled opacity but leaves the control enabled, which is why the click
    // below still counts.
    EXPECT_NEAR(f.press->currentOpacity(), f.press->pressStyle().disabledOpacityDark, 1e-9);
    f.window.show();
    QTest::mouseClick(f.press, Qt::LeftButton);
    EXPECT_EQ(f.taps, 1);
}

TEST(PressScale, KeyboardActivation) {
    Fixture f;
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool repeat;
        int taps;
        const char* name;
    } cases[] = {
        {Qt::Key_Return, {}, false, 1, "Return"},
        {Qt::Key_Enter, Qt::KeypadModifier, false, 1, "keypad Enter"},
        {Qt::Key_Space, {}, false, 1, "Space"},
        {Qt::Key_Return, {}, true, 0, "held Return"},
        {Qt::Key_Return, Qt::ShiftModifier, false, 0, "Shift+Return"},
        {Qt::Key_A, {}, false, 0, "a letter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each row, so the expected number is that row's own taps and a failure does not
        // carry over to the next.
        f.taps = 0;
        // The keypad modifier is part of an ordinary keypad Enter and must not block it, while
        // Shift does. Auto-repeat is refused so that holding the key down does not run the action
        // again and again.
        sendKey(f.press, c.key, c.modifiers, c.repeat);
        EXPECT_EQ(f.taps, c.taps);
    }
}

TEST(PressScale, LongPressAfterHalfASecondReplacesTheTap) {
    TestClock clock;
    Fixture f(true, true);
    QTest::mousePress(f.press, Qt::LeftButton);
    // 499 + 1 = 500 ms: the two steps pin the moment of the long press to the millisecond.
    clock.advance(499ms);
    EXPECT_EQ(f.longPresses, 0);
    clock.advance(1ms);
    EXPECT_EQ(f.longPresses, 1);
    // The press ends when the long press fires, so the release that follows has nothing to
    // complete and no tap is counted.
    EXPECT_FALSE(f.press->pressState().pressed);
    QTest::mouseRelease(f.press, Qt::LeftButton);
    EXPECT_EQ(f.taps, 0);

    // Released in time, it is a tap, and the long press never comes.
    QTest::mousePress(f.press, Qt::LeftButton);
    clock.advance(300ms);
    QTest::mouseRelease(f.press, Qt::LeftButton);
    // By now 1300 ms have passed since the press, far beyond the 500 needed, so a timer left
    // running after the release would show in longPresses.
    clock.advance(1s);
    EXPECT_EQ(f.taps, 1);
    EXPECT_EQ(f.longPresses, 1);
}

TEST(PressScale, WithOnlyALongPressEnterRunsItAndATapRunsOnlyTheHaptic) {
    TestClock clock;
    HapticLog haptics;
    Fixture f(false, true);
    f.press->setHaptic(true);
    EXPECT_TRUE(f.press->isActive());
    // The keyboard has no way to hold for a long press, so Enter runs it directly, and without an
    // impact.
    sendKey(f.press, Qt::Key_Return);
    EXPECT_EQ(f.longPresses, 1);
    EXPECT_TRUE(haptics.impacts.isEmpty());

    QTest::mouseClick(f.press, Qt::LeftButton);
    EXPECT_EQ(f.longPresses, 1);
    EXPECT_EQ(haptics.impacts.size(), 1);
}

TEST(PressScale, TheFocusRingShowsForKeyboardFocusOnly) {
    Fixture f;
    const qreal gap = 2;
    f.press->setFocusGap(gap);
    const struct {
        Qt::FocusReason reason;
        bool ring;
    } cases[] = {{Qt::TabFocusReason, true}, {Qt::BacktabFocusReason, true}, {Qt::ShortcutFocusReason, true},
                 {Qt::MouseFocusReason, false}, {Qt::OtherFocusReason, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        focusBy(f.press, c.reason);
        // Shortcut focus counts as keyboard focus beside Tab and Backtab. Mouse and other reasons,
        // such as focus set by code, leave the ring hidden.
        EXPECT_EQ(f.press->pressState().focused, c.ring);
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(f.press, &out);
        EXPECT_FALSE(f.press->pressState().focused);
    }

    // The ring is painted from a halo beside the control; its pen lies outside the gap, so the
    // ring reaches the gap and the pen's width past the control.
    focusBy(f.press, Qt::TabFocusReason);
    Halo* ring = haloOf(f.press);
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible());
    // Rounded up because widget geometry is in whole pixels; rounding down could let a ring that
    // is cut off pass the check.
    const int reach = int(std::ceil(gap + style::Press::standard().ringWidth));
    EXPECT_TRUE(ring->geometry().contains(f.press->geometry().adjusted(-reach, -reach, reach, reach)));
    // A pointer press hides it.
    QTest::mouseClick(f.press, Qt::LeftButton);
    EXPECT_FALSE(f.press->pressState().focused);
    EXPECT_FALSE(ring->isVisible());
}

TEST(PressScale, PressShrinksTheContentOverItsAnimation) {
    Fixture f;
    QTest::mousePress(f.press, Qt::LeftButton);
    EXPECT_EQ(seekAnimations(f.press, 60ms), 1);
    EXPECT_LT(f.press->currentScale(), 1);
    // Partway through, the scale has to lie strictly between 1 and 0.96, which a jump to either
    // end would fail.
    EXPECT_GT(f.press->currentScale(), 0.96);
    seekAnimations(f.press, 120ms);
    EXPECT_DOUBLE_EQ(f.press->currentScale(), 0.96);
    QTest::mouseRelease(f.press, Qt::LeftButton);
    seekAnimations(f.press, 120ms);
    EXPECT_DOUBLE_EQ(f.press->currentScale(), 1);

    // Disabling fades it over the dimming time.
    const style::Press& st = f.press->pressStyle();
    f.press->setEnabled(false);
    seekAnimations(f.press, st.dimDuration / 2);
    // Halfway through the time the opacity is halfway between 1 and the disabled value, so the
    // fade is linear: a disabled opacity of 0.4 would give 0.7 here.
    EXPECT_NEAR(f.press->currentOpacity(), (1 + st.disabledOpacityDark) / 2, 1e-9);
    seekAnimations(f.press, st.dimDuration);
    EXPECT_NEAR(f.press->currentOpacity(), st.disabledOpacityDark, 1e-9);
    f.press->setEnabled(true);
    seekAnimations(f.press, 80ms);

    // From here no animation is sought, so the scale must reach its end value within the press and
    // the release themselves.
    ReducedMotionGuard reduced(true);
    QTest::mousePress(f.press, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(f.press->currentScale(), 0.96);   // at once
    QTest::mouseRelease(f.press, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(f.press->currentScale(), 1);
}

TEST(PressScale, PressStateReachesTheContent) {
    Fixture f;
    // The result is an optional. Content of a control at rest gets a state with its default
    // values, whereas the widget outside any control below gets no state at all.
    EXPECT_EQ(PressState::of(f.label), PressState{});
    QTest::mousePress(f.press, Qt::LeftButton);
    EXPECT_TRUE(PressState::of(f.label)->pressed);
    QTest::mouseRelease(f.press, Qt::LeftButton);
    QWidget outside;
    EXPECT_FALSE(PressState::of(&outside));
}

TEST(PressScale, AMinimumTapSizeCentresASmallerFace) {
    int taps = 0;
    QWidget window;
    auto* button = new AppIconButton(AppIcons::close, [&] { ++taps; }, QStringLiteral("Close"), 26, 14, 8, &window);
    EXPECT_EQ(button->sizeHint(), QSize(34, 34));
    button->resize(button->sizeHint());
    window.show();
    // The 26 pixel face is centred in the 34 pixel target: (34 - 26) / 2 = 4 on each side. The
    // strip around it is not painted as face but still takes clicks.
    EXPECT_EQ(button->faceRect(), QRectF(4, 4, 26, 26));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));   // outside the face, inside the target
    EXPECT_EQ(taps, 1);

    // A control larger than the minimum keeps its size.
    auto* big = new AppIconButton(AppIcons::close, [] {}, QStringLiteral("Close"), 52, 19, 14, &window);
    EXPECT_EQ(big->sizeHint(), QSize(52, 52));
}

TEST(PressScale, ScreenReadersHearAButtonOrALink) {
    Fixture f;
    f.press->setSemanticLabel(QStringLiteral("Open settings"));
    f.press->setSelected(true);
    // The node is fetched once and kept while the control changes, so role, name, state and
    // children have to be worked out at each query, not stored when the node is made.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(f.press);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Open settings"));
    EXPECT_EQ(node->childCount(), 0);   // the label speaks for the content
    EXPECT_TRUE(node->state().selected);
    EXPECT_FALSE(node->state().disabled);
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(f.taps, 1);

    f.press->setLink(true);
    f.press->setSemanticLabel({});
    EXPECT_EQ(node->role(), QAccessible::Link);
    EXPECT_EQ(node->childCount(), 1);   // without a label the content is read
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Row"));

    // Turning semantics off takes away the link role although the tap action is still set, so the
    // role does not follow from the action alone.
    f.press->setSemantics(false);
    EXPECT_EQ(node->role(), QAccessible::Client);
}

TEST(PressScale, AScreenReaderReachesTheLongPressBesideTheTap) {
    Fixture both(true, true);
    // The same interface is used before and after disabling, so its list of actions must follow
    // the control's current state.
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(both.press)->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->actionNames(), (QStringList{QAccessibleActionInterface::pressAction(), longPressActionName()}));
    actions->doAction(longPressActionName());
    EXPECT_EQ(both.longPresses, 1);
    EXPECT_EQ(both.taps, 0);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(both.taps, 1);

    both.press->setEnabled(false);
    EXPECT_TRUE(actions->actionNames().isEmpty());
    // An empty list is not enough: a screen reader may still hold the old name, so running it on a
    // disabled control must do nothing.
    actions->doAction(longPressActionName());
    EXPECT_EQ(both.longPresses, 1);

    // With only a long press, the press itself runs it.
    Fixture only(false, true);
    actions = QAccessible::queryAccessibleInterface(only.press)->actionInterface();
    EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(only.longPresses, 1);
}

TEST(PressScale, WithoutASemanticLabelTheContentsLabelsNameIt) {
    PressScale row(0.96);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* title = new QLabel(QStringLiteral("Storage"));
    auto* hidden = new QLabel(QStringLiteral("never shown"));
    layout->addWidget(title);
    layout->addWidget(hidden);
    layout->addWidget(new QLabel(QStringLiteral("<b>12</b> GB free")));
    hidden->hide();
    row.setContent(content);
    row.setTapAction([] {});
    // The row is not shown, so isVisible() would be false for all three labels; just the one
    // hidden explicitly may be left out. Markup is stripped, and the texts are joined by a space
    // in layout order.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&row)->text(QAccessible::Name), QStringLiteral("Storage 12 GB free"));
}

TEST(PressScale, HoverTintsOnlyActiveControlsAndDeepensWhilePressed) {
    auto enter = [](QWidget* w) {
        QEnterEvent event(QPointF(50, 20), QPointF(50, 20), w->mapToGlobal(QPointF(50, 20)));
        QApplication::sendEvent(w, &event);
    };
    auto leave = [](QWidget* w) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(w, &event);
    };
    // Rendering through grab works without showing the widget. The point (50, 20) is the centre of
    // the 100 x 40 controls used below.
    auto ground = [](QWidget* w) { return w->grab().toImage().pixelColor(50, 20); };
    QPalette black;
    black.setColor(QPalette::Window, Qt::black);

    // A scale of 1 keeps the press from shrinking anything, so a change in the sampled pixel comes
    // from the tint.
    PressScale active(1);
    active.setTapAction([] {});
    active.resize(100, 40);
    active.setPalette(black);
    // The black ground has to be painted, since a light tint over it can then be measured as a
    // rise in lightness.
    active.setAutoFillBackground(true);
    const QColor still = ground(&active);
    enter(&active);
    EXPECT_TRUE(active.pressState().hovered);
    const QColor hovered = ground(&active);
    QTest::mousePress(&active, Qt::LeftButton, {}, QPoint(50, 20));
    const QColor pressed = ground(&active);
    QTest::mouseRelease(&active, Qt::LeftButton, {}, QPoint(50, 20));
    leave(&active);
    EXPECT_FALSE(active.pressState().hovered);
    // The hover colour (light in the dark palette) at the hover alpha, then the pressed one.
    EXPECT_GT(hovered.lightness(), still.lightness());
    EXPECT_GT(pressed.lightness(), hovered.lightness());
    // After the release and the leave the pixel must match exactly, so no part of the tint is left
    // behind.
    EXPECT_EQ(ground(&active), still);

    PressScale passive(1);
    passive.resize(100, 40);
    const QColor before = ground(&passive);
    enter(&passive);
    EXPECT_FALSE(passive.pressState().hovered);
    EXPECT_EQ(ground(&passive), before);
}
