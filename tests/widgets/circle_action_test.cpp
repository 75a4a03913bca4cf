/*
 * Checks the round action button with a caption: how the caption shrinks, how hover changes scale
 * and colours, how it is tapped and named, and whether the grown circle is painted whole. Hover is
 * produced by sending enter and leave events straight to the widget, and animations are moved to a
 * chosen time instead of being waited for. The last test measures the circle from a grabbed
 * picture, row by row.
 */
#include "widgets/circle_action.h"
#include "widget_fixtures.h"
#include "animation_seek.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "support/pixels.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Sent directly to the widget, so the result does not depend on where the real pointer is.
void enter(QWidget* w) {
    QEnterEvent event(QPointF(10, 10), QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(w, &event);
}

void leave(QWidget* w) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

// How wide the painting is along each row: from its first to its last pixel that differs from
// the background (the picture's corner), 0 where nothing is painted.
QList<int> paintedWidths(const QImage& image) {
    const QColor background = image.pixelColor(0, 0);
    QList<int> widths;
    // Each row yields last - first + 1, so gaps inside the circle, such as around the icon, do not
    // shorten it. A colour distance of up to 30 still counts as background, which keeps faint edge
    // pixels out.
    for (int y = 0; y < image.height(); ++y) {
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (colorDistance(image.pixelColor(x, y), background) <= 30) continue;
            if (first < 0) first = x;
            last = x;
        }
        widths << (first < 0 ? 0 : last - first + 1);
    }
    return widths;
}

}  // namespace

TEST(CircleAction, ACaptionWiderThanItsRoomShrinksAsAWhole) {
    CircleAction action(AppIcons::card, QStringLiteral("Subscriptions and everything else"), [] {});
    // The width at full size is measured with the same text style, so the test holds whatever font
    // is installed: with more room the size stays, with half the room it halves.
    const qreal natural = AppText::label().withSize(CircleAction::captionSize).advance(action.label());
    EXPECT_DOUBLE_EQ(action.captionSizeFor(natural + 10), CircleAction::captionSize);
    const qreal half = action.captionSizeFor(natural / 2);
    EXPECT_NEAR(half, CircleAction::captionSize / 2, 0.01);
    // At that size the whole caption fits the room: no wrap and no ellipsis.
    EXPECT_LE(AppText::label().withSize(half).advance(action.label()), natural / 2 + 1);
    // The control does not ask for the caption's width: a narrow column holds it.
    EXPECT_LE(action.minimumSizeHint().width(), int(std::ceil(CircleAction::defaultSize * CircleAction::hoverScale)) + 1);
}

TEST(CircleAction, HoverGrowsAndBrightensAndLeavingReturnsAfterItsDuration) {
    // The tests that seek animations need motion enabled, whatever the system setting says.
    ReducedMotionGuard motion(false);
    CircleAction action(AppIcons::clock, QStringLiteral("Subscriptions"), [] {});
    action.resize(action.sizeHint());
    action.show();
    EXPECT_FALSE(action.hovered());
    EXPECT_EQ(action.circleFill(), AppColors::surface1());
    EXPECT_EQ(action.circleBorder(), AppColors::border());
    EXPECT_DOUBLE_EQ(action.circleScale(), 1.0);

    enter(&action);
    EXPECT_TRUE(action.hovered());
    seekAnimations(&action, CircleAction::hoverDuration);
    EXPECT_DOUBLE_EQ(action.circleScale(), CircleAction::hoverScale);
    EXPECT_EQ(action.circleFill(), AppColors::surface3());
    EXPECT_EQ(action.circleBorder(), AppColors::textMuted());

    leave(&action);
    EXPECT_FALSE(action.hovered());
    // Halfway back the circle must still be larger than at rest, which shows that leaving animates
    // instead of jumping.
    seekAnimations(&action, CircleAction::hoverDuration / 2);
    EXPECT_GT(action.circleScale(), 1.0);
    seekAnimations(&action, CircleAction::hoverDuration);
    EXPECT_DOUBLE_EQ(action.circleScale(), 1.0);
    EXPECT_EQ(action.circleFill(), AppColors::surface1());
}

TEST(CircleAction, TapsByMouseAndKeysUnderItsLabel) {
    int taps = 0;
    CircleAction action(AppIcons::card, QStringLiteral("Cards"), [&] { ++taps; });
    action.resize(action.sizeHint());
    action.show();
    EXPECT_DOUBLE_EQ(action.pressFactor(), CircleAction::pressShrink);
    // The mouse click and the Space key below must each add exactly one tap.
    QTest::mouseClick(&action, Qt::LeftButton, {}, action.rect().center());
    EXPECT_EQ(taps, 1);
    action.setFocus();
    QTest::keyClick(&action, Qt::Key_Space);
    EXPECT_EQ(taps, 2);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&action);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Cards"));
    EXPECT_EQ(node->role(), QAccessible::Button);
}

TEST(CircleAction, TheGrownCircleIsNotCutAtTheTop) {
    ReducedMotionGuard motion(false);
    CircleAction action(AppIcons::card, QStringLiteral("Cards"), [] {});
    action.resize(action.sizeHint());
    action.show();
    enter(&action);
    seekAnimations(&action, CircleAction::hoverDuration);
    // An ASSERT, because measuring the picture means nothing unless the circle is fully grown.
    ASSERT_DOUBLE_EQ(action.circleScale(), CircleAction::hoverScale);
    const QImage image = action.grab().toImage();
    // The widest rows cross the circle's middle; the painting starts half the circle above it.
    const QList<int> widths = paintedWidths(image);
    const int widest = *std::max_element(widths.begin(), widths.end());
    EXPECT_GE(widest, int(CircleAction::defaultSize * CircleAction::hoverScale));
    // The index of the first painted row, which is the circle's top edge.
    const qsizetype top = std::find_if(widths.begin(), widths.end(), [](int w) { return w > 0; }) - widths.begin();
    const qsizetype firstWidest = widths.indexOf(widest);
    const qsizetype lastWidest = widths.lastIndexOf(widest);
    // Several rows can share the greatest width, so their midpoint stands for the circle's centre.
    // With a widest row of 60, the centre must lie at least 29 rows below the top; a circle cut at
    // the top would come out shorter.
    EXPECT_GE((firstWidest + lastWidest) / 2.0 - top, widest / 2.0 - 1);
}
