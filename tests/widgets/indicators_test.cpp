/*
 * Tests the small status widgets, chiefly how their motion starts, stops and gives way to reduced
 * motion. Animated widgets are first put on screen by Shown, and seekAnimations then moves their
 * animations to a chosen time, so no test waits for one to run. Many expected values are read from
 * the standard style structs instead of being written out. ReducedMotionGuard holds only within
 * its scope, which lets a test switch motion off and on while the widget is up.
 */
#include "widgets/meter_bar.h"

#include "models/rozor_odive.h"
#include "theme/indicator_styles.h"
#include "widgets/device_status_badge.h"
#include "widgets/setting_up_line.h"
#include "widgets/shimmer.h"
#include "widgets/signal_bars.h"
#include "widgets/spinner.h"
#include "widgets/status_dot.h"
#include "widget_fixtures.h"
#include "animation_seek.h"

#include <QAccessible>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Shows `widget` in a window of its own.
struct Shown {
    // Becomes the parent of the widget through the layout and deletes it, which is why the tests
    // create widgets with new and never delete them.
    QWidget window;
    explicit Shown(QWidget* widget, int width = 200) {
        (new QVBoxLayout(&window))->addWidget(widget);
        window.resize(width, 60);
        window.show();
    }
};

// Progress is a fraction, not a percentage: 0.37 reads as 37%.
RozorOdive provisioning(double progress) {
    RozorOdive phone;
    phone.status = DeviceStatus::provisioning;
    phone.setUpProgress = progress;
    return phone;
}

}  // namespace

TEST(MeterBar, ClampsItsValueToTheTrack) {
    auto* bar = new MeterBar(0.5, 6);
    Shown shown(bar);
    // Read after Shown has laid the bar out, since the expected widths are fractions of its real
    // width.
    const qreal track = bar->width();
    struct Case {
        qreal value;
        qreal fraction;
    };
    // 1.4 fills the track and -0.2 empties it. NaN needs its own case because every ordered
    // comparison with it is false, so a clamp built on comparisons alone can let it through.
    for (const Case c : {Case{1.4, 1}, Case{-0.2, 0}, Case{0.37, 0.37}, Case{std::nan(""), 0}}) {
        SCOPED_TRACE(c.value);
        bar->setValue(c.value);
        EXPECT_DOUBLE_EQ(bar->barWidth(), c.fraction * track);
    }
}

TEST(MeterBar, BlendsANewColourUnlessMotionIsReduced) {
    auto* bar = new MeterBar(0.5, 6, QColor(Qt::red));
    Shown shown(bar);
    bar->setColor(QColor(Qt::blue));
    // The blend starts from the old colour, so nothing has changed yet; the new one is reached
    // after colorDuration.
    EXPECT_EQ(bar->currentColor(), QColor(Qt::red));
    seekAnimations(bar, style::MeterBar::standard().colorDuration);
    EXPECT_EQ(bar->currentColor(), QColor(Qt::blue));

    ReducedMotionGuard still(true);
    bar->setColor(QColor(Qt::green));
    // No seek this time: with motion reduced the colour must change at once.
    EXPECT_EQ(bar->currentColor(), QColor(Qt::green));
}

TEST(SettingUpLine, ShowsAndSpeaksThePercentage) {
    auto* line = new SettingUpLine(provisioning(0.37));
    Shown shown(line);
    EXPECT_EQ(SettingUpLine::words(provisioning(0.37)), QStringLiteral("Setting up · 37%"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(line)->text(QAccessible::Name),
              QStringLiteral("Setting up, 37 percent"));
    // The span holds the start and end of the filled part as fractions of the track.
    EXPECT_EQ(line->barSpan(), std::make_pair(0.0, 0.37));
    EXPECT_FALSE(line->isSliding());

    // At 0 there is no percentage to tell, so the number is dropped from the words and the bar
    // slides instead of filling.
    line->setPhone(provisioning(0));
    EXPECT_EQ(SettingUpLine::words(provisioning(0)), QStringLiteral("Setting up…"));
    EXPECT_EQ(line->accessibleName(), QStringLiteral("Setting up"));
    EXPECT_TRUE(line->isSliding());
    {
        ReducedMotionGuard still(true);   // tells the line at once
        EXPECT_FALSE(line->isSliding());
        // A segment of 0.4, for example, would start at (1 - 0.4) / 2 = 0.3 and leave 0.3 free on
        // either side.
        const qreal segment = style::SettingUpLine::standard().segment;
        EXPECT_DOUBLE_EQ(line->barSpan().first, (1 - segment) / 2);   // stands in the middle
    }
    // The guard's scope has ended, and the line must start sliding again without another setPhone.
    EXPECT_TRUE(line->isSliding());
}

TEST(DeviceStatusBadge, PulsesOnlyWhileThePhoneIsOnItsWay) {
    struct Case {
        DeviceStatus status;
        bool pulses;
        std::chrono::milliseconds period;
    };
    const style::StatusBadge& st = style::StatusBadge::standard();
    const Case cases[] = {
        {DeviceStatus::reconnecting, true, st.reconnectingPeriod},
        {DeviceStatus::starting, true, st.dot->period},
        {DeviceStatus::online, false, st.dot->period},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.label().toStdString());
        auto* badge = new DeviceStatusBadge(c.status);
        Shown shown(badge);
        EXPECT_EQ(badge->dot()->isPulsing(), c.pulses);
        // A dot at rest is not asked for its period, so the one given in the online case is not
        // used.
        if (c.pulses) {
            EXPECT_EQ(badge->dot()->period(), c.period);
        }
        EXPECT_EQ(QAccessible::queryAccessibleInterface(badge)->text(QAccessible::Name), c.status.label());
    }
}

TEST(DeviceStatusBadge, DotFollowsAPaletteSwitch) {
    for (const DeviceStatus status : {DeviceStatus::offline, DeviceStatus::online, DeviceStatus::expired}) {
        SCOPED_TRACE(status.label().toStdString());
        auto* badge = new DeviceStatusBadge(status);
        Shown shown(badge);
        // The palette changes after the badge is shown, so the dot has to pick up the new colour
        // by itself.
        PaletteGuard light(AppPalette::lightPalette());

        EXPECT_EQ(badge->dot()->glows(), status != DeviceStatus::offline);
        const QImage dot = badge->dot()->grab().toImage();
        // The centre pixel lies away from the smoothed edge. rgb() leaves alpha out on both sides,
        // so only the hue and brightness are compared.
        EXPECT_EQ(dot.pixelColor(dot.width() / 2, dot.height() / 2).rgb(), QColor::fromRgba(status.color()).rgb());
    }
}

TEST(StatusDot, StopsPulsingAtFullOpacityAndTheOfflineDotDoesNotGlow) {
    auto* dot = new StatusDot(&AppColors::online, 8, true);
    Shown shown(dot);
    ASSERT_TRUE(dot->isPulsing());
    EXPECT_TRUE(dot->glows());
    const style::StatusDot& st = style::StatusDot::standard();
    seekAnimations(dot, st.period / 4);   // a quarter of the way down, on the standard ease-in-out
    // The standard ease-in-out has covered 0.12916 of its way after a quarter of the time. With a
    // lowest opacity of 0.4, the dot would stand at 1 - 0.6 * 0.12916, about 0.9225.
    EXPECT_NEAR(dot->opacity(), 1 - (1 - st.lowest) * 0.12916, 1e-3);
    seekAnimations(dot, st.period);   // the bottom of the swing
    EXPECT_NEAR(dot->opacity(), st.lowest, 1e-6);
    dot->setPulse(false);
    EXPECT_FALSE(dot->isPulsing());
    // Stopping at the bottom of the swing must not leave the dot faded.
    EXPECT_EQ(dot->opacity(), 1);

    dot->setColor(&AppColors::offline);
    EXPECT_FALSE(dot->glows());

    ReducedMotionGuard still(true);
    dot->setPulse(true);
    EXPECT_FALSE(dot->isPulsing());
}

TEST(Shimmer, SweepsItsBlocksUnlessMotionIsReduced) {
    auto* blocks = new QWidget;
    (new QVBoxLayout(blocks))->addWidget(new SkeletonBlock(120, 11, 6));
    auto* shimmer = new Shimmer(blocks);
    Shown shown(shimmer);
    EXPECT_TRUE(shimmer->isSweeping());
    EXPECT_EQ(shimmer->brushAt({}).style(), Qt::LinearGradientPattern);
    ReducedMotionGuard still(true);
    EXPECT_FALSE(shimmer->isSweeping());
    // The same call that gave a gradient now gives a flat fill.
    EXPECT_EQ(shimmer->brushAt({}).color(), AppColors::surface2());
}

TEST(SignalBars, LightsTheFirstCountBars) {
    SignalBars none(0);
    SignalBars all(4);
    // The two extremes cover both looks at each index: with a count of 0 every bar is dim, with 4
    // every bar is lit. The bars are never shown, as barColor can be asked without a window.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(none.barColor(i), AppColors::withAlpha(AppColors::textPrimary(), style::SignalBars::standard().dimAlpha));
        EXPECT_EQ(all.barColor(i), AppColors::online());
    }
}

TEST(Spinner, TurnsEvenWhenMotionIsReduced) {
    // Set before the spinner exists, so it starts under reduced motion and must turn all the same.
    ReducedMotionGuard still(true);
    auto* spinner = new Spinner(20);
    Shown shown(spinner);
    EXPECT_TRUE(spinner->isTurning());
}
