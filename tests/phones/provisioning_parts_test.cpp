// The set-up page's size class and frame at window sizes, and its marks' motion on the clock.

#include "phones/provisioning_parts.h"
#include "phones/provisioning_screen.h"

#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/sign_in_area.h"
#include "theme/app_colors.h"
#include "theme/reduced_motion.h"
#include "widgets/device_artwork.h"
#include "widgets/styled_text.h"

#include "support/accessible.h"
#include "support/scoped_window_fixture.h"
#include "widgets/widget_fixtures.h"

#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

using namespace std::chrono_literals;
using provisioning::CheckCircle;
using provisioning::Frame;
using provisioning::Scale;
using provisioning::StepLine;
using test::run;
using test::waitUntil;

namespace {

// The phone that SetUp() below holds in set-up and that the pages opened by ProvisioningSizes
// show.
const QString heldPhone = QStringLiteral("ph-1002");

TEST(ProvisioningScale, LargeNeedsBothTheWidthAndTheHeight) {
    // Both limits are inclusive and sit at 720 wide and 640 high. 719 × 900 and 720 × 639 each
    // miss by a single pixel, and 1000 × 600 shows that ample width does not make up for missing
    // height.
    const std::pair<QSize, bool> cases[] = {
        {{700, 900}, false}, {{719, 900}, false}, {{720, 640}, true},
        {{720, 639}, false}, {{1000, 600}, false}, {{1360, 900}, true},
    };
    for (const auto& [window, large] : cases) {
        SCOPED_TRACE(QStringLiteral("%1 × %2").arg(window.width()).arg(window.height()).toStdString());
        const Scale scale = Scale::forWindow(window);
        EXPECT_EQ(scale.large, large);
        EXPECT_EQ(scale.artwork(), large ? QSizeF(132, 231) : QSizeF(96, 168));
        const AppTextStyle title = scale.titleStyle();
        EXPECT_EQ(title.size, large ? 34 : 26);
        EXPECT_DOUBLE_EQ(title.lineHeight(), large ? 41 : 32);
        EXPECT_EQ(title.weight, 700);
        EXPECT_EQ(title.letterSpacing, -0.22);
    }
}

TEST(ProvisioningCheck, PopsPastFullSizeAndSettles) {
    // The curve has two legs over a run from 0 to 1: up from 0.6 to 1.1 by 0.6, then back down to
    // 1.0 at the end.
    EXPECT_DOUBLE_EQ(CheckCircle::scaleAt(0), 0.6);
    EXPECT_DOUBLE_EQ(CheckCircle::scaleAt(0.6), 1.1);
    EXPECT_DOUBLE_EQ(CheckCircle::scaleAt(1), 1.0);
    // Eased out: most of each leg is behind it halfway through.
    EXPECT_GT(CheckCircle::scaleAt(0.3), 0.6 + 0.5 * 0.5);
    // At 0.8 the second leg is half over, where a straight line from 1.1 to 1.0 would read 1.05.
    // The check before it does the same for the first leg, whose straight midpoint is 0.85.
    EXPECT_LT(CheckCircle::scaleAt(0.8), 1.05);
}

TEST(ProvisioningCheck, ADoneStepPopsOnceOnTheClock) {
    // The test clock and the motion guard come before the line, so that its pop runs on time the
    // test advances and with full motion whatever the system's setting.
    TestClock clock;
    ReducedMotionGuard motion(false);
    StepLine line(QStringLiteral("Creating storage"));
    line.resize(line.sizeHint());
    line.show();
    line.setState(StepLine::State::done);
    // A QPointer turns null when the mark is destroyed, which the end of this test relies on.
    QPointer<CheckCircle> check = line.check();
    ASSERT_TRUE(check);
    EXPECT_DOUBLE_EQ(check->scale(), 0.6);
    // The peak comes at about 120 ms, so 128 ms is just past it and still well above full size.
    // After 80 more, 208 ms in all, the mark has settled.
    clock.advance(128ms);
    EXPECT_GT(check->scale(), 1.05);
    clock.advance(80ms);
    EXPECT_DOUBLE_EQ(check->scale(), 1.0);
    EXPECT_FALSE(check->isPopping());

    // Told again that it is done, as every rebuild tells it: the same mark, no second pop.
    line.setState(StepLine::State::done);
    EXPECT_EQ(line.check(), check.data());
    EXPECT_FALSE(check->isPopping());
    EXPECT_FALSE(line.spinner());

    line.setState(StepLine::State::current);
    // The replaced mark may be deleted only once events run, so they are drained before the
    // pointer is expected to be null.
    test::drainEvents();
    EXPECT_FALSE(check);
    EXPECT_TRUE(line.spinner());
}

// At its peak the disc is 24.2 across: the line leaves room for it rather than clipping it flat.
TEST(ProvisioningCheck, ThePopsOvershootIsDrawnWhole) {
    TestClock clock;
    ReducedMotionGuard motion(false);
    StepLine line(QStringLiteral("Creating storage"));
    line.resize(line.sizeHint());
    line.show();
    line.setState(StepLine::State::done);
    ASSERT_TRUE(line.check());
    const QRect mark = line.check()->geometry();
    EXPECT_TRUE(line.rect().contains(mark));
    // QRect::center() rounds down for an even size: 26 pixels from 0 end at 25 and give 12, while
    // the true middle is 13. Hence the one added in each direction.
    const QPoint centre = mark.center() + QPoint(1, 1);   // the disc's centre, between pixels
    // This pixel covers the stretch from 11 to 12 above the centre, so the disc fills it at peak
    // size and does not reach it at rest.
    const QPoint nearTop(centre.x(), centre.y() - 12);    // inside 12.1, outside 11
    // Takes a fresh picture on each call, so it shows the mark as the clock stands then. The three
    // channel differences may add up to 39, which leaves room for smoothing at the disc's edge.
    const auto discAtTop = [&] {
        const QColor seen = line.grab().toImage().pixelColor(nearTop);
        const QColor disc = AppColors::online();
        return std::abs(seen.red() - disc.red()) + std::abs(seen.green() - disc.green()) + std::abs(seen.blue() - disc.blue()) < 40;
    };

    clock.advance(120ms);
    EXPECT_NEAR(line.check()->scale(), CheckCircle::peakScale, 0.01);
    EXPECT_TRUE(discAtTop());
    clock.advance(100ms);
    EXPECT_DOUBLE_EQ(line.check()->scale(), 1.0);
    EXPECT_FALSE(discAtTop());
}

TEST(ProvisioningCheck, ReducedMotionShowsTheCheckAtFullSize) {
    TestClock clock;
    ReducedMotionGuard motion(true);
    StepLine line(QStringLiteral("Creating storage"));
    line.setState(StepLine::State::done);
    ASSERT_TRUE(line.check());
    // Full size straight away, without the clock having moved: with reduced motion there is no pop
    // to wait for.
    EXPECT_DOUBLE_EQ(line.check()->scale(), 1.0);
}

TEST(ProvisioningFade, CrossesOnTheClockOnlyWhenSwapped) {
    TestClock clock;
    ReducedMotionGuard motion(false);
    provisioning::CrossFade fade(400ms);
    fade.resize(200, 200);
    fade.swap(new QWidget);
    fade.show();
    EXPECT_FALSE(fade.isFading());   // the first view just appears
    QPointer<QWidget> first = fade.current();
    fade.swap(new QWidget);
    // swap() destroys the old view itself, while the fade has yet to run and without events being
    // drained. A caller must not keep using the view it replaced.
    EXPECT_FALSE(first);
    EXPECT_TRUE(fade.isFading());
    clock.advance(200ms);
    EXPECT_TRUE(fade.isFading());
    // 200 + 208 = 408 ms, just past the fade's 400.
    clock.advance(208ms);
    EXPECT_FALSE(fade.isFading());
}

// The page alone in windows of the sizes that decide its layout, for a phone held at 49 %.
class ProvisioningSizes : public test::ScopedWindowTest {
protected:
    void SetUp() override {
        ScopedWindowTest::SetUp();
        // Motion is switched off so that sizes and colours do not depend on when the page is
        // measured.
        ReducedMotion::overrideForTests(true);
        // The state is set before signing in, so the phone is already in set-up when the list is
        // first loaded. Signing in first could bring in its earlier state.
        standin().control(QStringLiteral("phone_state"), QJsonObject{{"id", heldPhone}, {"state", "provisioning"}, {"progress", 49}});
        ASSERT_FALSE(run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
        // The page is created for an id alone, so the test waits until that phone is known in the
        // app's state.
        ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded() && state.phones().deviceOrNull(heldPhone); }));
    }
    void TearDown() override {
        // The override is static and would carry over into later tests; nullopt lifts it.
        ReducedMotion::overrideForTests(std::nullopt);
        ScopedWindowTest::TearDown();
    }
    // The window's layout takes the page as a child, so the window owns it. Events are drained
    // after showing so that the layout has settled before a test measures anything.
    ProvisioningScreen& open(QSize size) {
        screen = new ProvisioningScreen(heldPhone);
        window.layout()->addWidget(screen);
        window.resize(size);
        window.show();
        test::drainEvents();
        return *screen;
    }
    QPointer<ProvisioningScreen> screen;
};

TEST_F(ProvisioningSizes, TheWindowPicksTheArtworkTitleAndGaps) {
    struct Case {
        QSize window;
        QSize artwork;
        qreal title;
        bool tall;
    };
    // Large and tall are decided separately: 700 × 900 has the small artwork on a tall page, and
    // 720 × 640 the large artwork on a short one.
    const Case cases[] = {
        {{700, 900}, {96, 168}, 26, true},
        {{720, 640}, {132, 231}, 34, false},
        {{1000, 600}, {96, 168}, 26, false},
        {{1360, 900}, {132, 231}, 34, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 × %2").arg(c.window.width()).arg(c.window.height()).toStdString());
        ProvisioningScreen& page = open(c.window);
        ASSERT_FALSE(page.isFailed());
        const auto* busy = qobject_cast<provisioning::Device*>(page.artwork());
        ASSERT_TRUE(busy);
        EXPECT_EQ(busy->artwork()->size(), c.artwork);
        EXPECT_EQ(page.title()->textStyle().size, c.title);
        Frame* frame = page.frame();
        EXPECT_EQ(frame->isTall(), c.tall);
        // The artwork sits below the top inset and, on a short page, the first gap's fixed 28.
        const QPoint artTop = page.artwork()->mapTo(frame->column(), QPoint(0, 0));
        // A short page has a fixed first gap, so the exact position can be checked. For a tall
        // page only a lower bound is held.
        if (!c.tall) EXPECT_EQ(artTop.y(), Frame::shortTopInset + Frame::fixedGap);
        else EXPECT_GT(artTop.y(), Frame::tallTopInset);
        EXPECT_LE(frame->column()->width(), Frame::maxWidth);
        // Removes the page from the window's layout before the next case opens its own; two pages
        // would share the window, and neither would have the size under test.
        delete screen.data();
    }
}

TEST_F(ProvisioningSizes, AShortWindowScrollsTheColumn) {
    ProvisioningScreen& page = open({1000, 600});
    QScrollBar* bar = page.frame()->scrollArea()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    test::drainEvents();
    QWidget* note = test::findNamed(window, ProvisioningScreen::leaveNote);
    ASSERT_TRUE(note);
    // The note lies inside the scrolled column, so its own position says nothing about the window.
    // Mapping it takes the scrolling into account.
    const QRect inView = QRect(note->mapTo(&window, QPoint(0, 0)), note->size());
    EXPECT_LE(inView.bottom(), window.height());
}

TEST_F(ProvisioningSizes, TheGlowSitsAboveTheMiddleInTheAccent) {
    // Fixes the palette before the page is built, so that the page and the ground colour read
    // below come from the same dark colours.
    PaletteGuard palette(AppPalette::darkPalette());
    ProvisioningScreen& page = open({1000, 800});
    // On a page of 1000 × 800 the first sample lies at x = 500 + 200 = 700 and y = 400 × 0.76 =
    // 304, above the middle and to the side of the artwork.
    const QImage picture = page.grab().toImage();
    const QColor ground = AppColors::bg();
    // Beside the artwork, level with the glow's centre.
    const QColor glowCentre = picture.pixelColor(page.width() / 2 + 200, int(page.height() / 2.0 * (1 - 0.24)));
    const QColor corner = picture.pixelColor(2, page.height() - 2);
    // Lighter than the ground where the glow is, the ground itself out past its reach.
    EXPECT_NE(glowCentre, ground);
    // rgb() compares the 8-bit channels and leaves alpha out, so differences in how the two
    // colours are stored do not matter.
    EXPECT_EQ(corner.rgb(), ground.rgb());
}

}  // namespace
