/*
 * Checks colours, gradients, shadows and panel grounds under the dark and the light palette. The
 * current palette is state shared by all tests: colour getters and shadow functions read it when
 * called, so a test sets it through a guard first and calls them afterwards. The guard puts the
 * dark palette back at the end of its scope, and some tests count on finding it there when they
 * begin. The last test follows a ground colour from a panel to the widget that paints on it.
 */
#include "theme/app_colors.h"

#include "models/model_palette.h"
#include "theme/panel_ground.h"
#include "theme/shadows.h"
#include "theme/palette_guard.h"

#include "support/run_task.h"

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

const AppPalette& dark = AppPalette::darkPalette();
const AppPalette& light = AppPalette::lightPalette();

void expectColor(const QColor& actual, quint32 rgb, qreal alpha) {
    EXPECT_EQ(actual.rgb() & 0xFFFFFF, rgb) << actual.name().toStdString();
    EXPECT_NEAR(actual.alphaF(), alpha, 0.002);
}

// Qt keeps the stops sorted by position, so index 0 is the start of the gradient. The position
// itself is dropped.
QColor stop(const QLinearGradient& gradient, int index) { return gradient.stops().at(index).second; }

}  // namespace

TEST(AppColors, SoftGroundsReplaceTheAlphaPerPalette) {
    struct Case {
        const AppPalette* palette;
        // A pointer and not a colour, because the getter must run after the loop has switched the
        // palette.
        QColor (*getter)();
        quint32 rgb;
        qreal alpha;
        const char* name;
    };
    const Case cases[] = {
        {&dark, &AppColors::accentSoft, 0xD2B667, 0.14, "dark accentSoft"},
        {&dark, &AppColors::onlineSoft, 0x8CC077, 0.12, "dark onlineSoft"},
        {&dark, &AppColors::warningSoft, 0xE2914A, 0.12, "dark warningSoft"},
        {&dark, &AppColors::offlineSoft, 0x99A08D, 0.14, "dark offlineSoft"},
        {&light, &AppColors::accentSoft, 0x2D3A1F, 0.12, "light accentSoft"},
        {&light, &AppColors::onlineSoft, 0x2F5A26, 0.11, "light onlineSoft"},
        {&light, &AppColors::warningSoft, 0x8A4A12, 0.11, "light warningSoft"},
        {&light, &AppColors::offlineSoft, 0x495244, 0.11, "light offlineSoft"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaletteGuard guard(*c.palette);
        expectColor(c.getter(), c.rgb, c.alpha);
    }
}

TEST(Shadows, OpacityIsTheFactorTimesThePalettesStrength) {
    struct Case {
        QList<BoxShadow> (*getter)();
        qreal factor;
        QPointF offset;
        qreal blur;
        const char* name;
    };
    const Case cases[] = {
        {&Shadows::toast, 0.40, {0, 12}, 32, "toast"}, {&Shadows::card, 0.35, {0, 10}, 28, "card"},
        {&Shadows::sheet, 0.45, {0, -12}, 40, "sheet"}, {&Shadows::control, 0.20, {0, 3}, 10, "control"},
        {&Shadows::orb, 0.40, {0, 8}, 24, "orb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const AppPalette* palette : {&dark, &light}) {
            PaletteGuard guard(*palette);
            const auto shadows = c.getter();
            // Stops here on an empty list, which the indexing below could not survive.
            ASSERT_EQ(shadows.size(), 1);
            expectColor(shadows[0].color, 0x000000, c.factor * palette->shadowStrength);
            EXPECT_EQ(shadows[0].offset, c.offset);
            EXPECT_EQ(shadows[0].blurRadius, c.blur);
            EXPECT_EQ(shadows[0].spread, 0);
        }
    }
    PaletteGuard guard(light);
    // The loop reads the strength from the palette and so would accept any value. This number pins
    // it for the light one: 0.35 × 0.3 = 0.105.
    expectColor(Shadows::card()[0].color, 0x000000, 0.105);
}

TEST(Shadows, PaintASoftShadowOffsetFromTheBox) {
    auto render = [](const AppPalette& palette) {
        // Has to live until the painting is done, since Shadows::card() takes its strength from
        // the palette current at the call.
        PaletteGuard guard(palette);
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        Shadows::paint(painter, Shadows::card(), QRectF(50, 50, 100, 60), 12);
        return image;
    };
    const QImage darkImage = render(dark);
    // The card shadow falls 10 down: below the box it is darker than above it.
    const int below = qGray(darkImage.pixel(100, 120));
    const int above = qGray(darkImage.pixel(100, 40));
    // The box spans rows 50 to 110, so rows 120 and 40 both lie 10 outside it and would be equally
    // dark without the offset.
    EXPECT_LT(below, above);
    // The comparison above would also pass for a shadow too faint to see; this asks for at least
    // 26 grey levels below white.
    EXPECT_LT(below, 230);
    // It fades out: far from the box the ground is untouched.
    EXPECT_EQ(qGray(darkImage.pixel(100, 195)), 255);
    EXPECT_EQ(qGray(darkImage.pixel(5, 80)), 255);
    // The light palette's shadows are 0.3 times as strong.
    const QImage lightImage = render(light);
    EXPECT_GT(qGray(lightImage.pixel(100, 120)), below);
}

TEST(AppPalette, RaisedWhenTheFirstSurfaceOutshinesTheGround) {
    EXPECT_TRUE(dark.isRaised());
    EXPECT_FALSE(light.isRaised());
    // White and black fix the two ends of the scale.
    EXPECT_DOUBLE_EQ(AppPalette::relativeLuminance(Qt::white), 1.0);
    EXPECT_DOUBLE_EQ(AppPalette::relativeLuminance(Qt::black), 0.0);
    // Alpha does not count.
    EXPECT_DOUBLE_EQ(AppPalette::relativeLuminance(QColor(255, 255, 255, 0)), 1.0);
    // A channel at the knee of the curve: 10 / 255 = 0.0392 lies below 0.03928, so it is linear.
    EXPECT_NEAR(AppPalette::relativeLuminance(QColor(10, 0, 0)), 0.2126 * (10.0 / 255) / 12.92, 1e-9);
}

TEST(AppColors, SheenCatchesLightInTheDarkPaletteAndDarkensInTheLight) {
    // One base serves both palettes, so only the palette can turn the direction. Its lightness,
    // (42 + 22) / 2 = 32 of 255, leaves room to go down as well as up.
    const QColor base = QColor::fromRgba(0xFF212A16);
    {
        PaletteGuard guard(dark);
        const QLinearGradient sheen = AppColors::sheen(base, 0.05);
        EXPECT_GT(stop(sheen, 0).lightness(), base.lightness());
        EXPECT_EQ(stop(sheen, 1), base);
    }
    {
        PaletteGuard guard(light);
        const QLinearGradient sheen = AppColors::sheen(base, 0.05);
        EXPECT_LT(stop(sheen, 0).lightness(), base.lightness());
        EXPECT_EQ(stop(sheen, 1), base);
    }
}

TEST(AppColors, LiftShadeAndFill) {
    const QColor half(100, 50, 0, 128);
    // Lifting moves every channel the given share of the way to opaque white: red goes from 0.392
    // to 0.696 and alpha from 0.502 to 0.751. Shading heads for opaque black, so an amount of 1
    // ends opaque either way.
    const QColor lifted = AppColors::lift(half, 0.5);
    EXPECT_NEAR(lifted.redF(), (100 / 255.0 + 1) / 2, 0.003);
    EXPECT_NEAR(lifted.alphaF(), (128 / 255.0 + 1) / 2, 0.003);   // alpha moves too
    EXPECT_EQ(AppColors::lift(half, 1).rgba(), 0xFFFFFFFF);
    EXPECT_EQ(AppColors::shade(half, 1).rgba(), 0xFF000000);
    EXPECT_EQ(AppColors::shade(half, 0), half);

    const QColor accent = AppColors::accent();
    const QLinearGradient fill = AppColors::fill(accent);
    // In object mode the coordinates are fractions of the painted shape's bounding box, so (0.5,
    // 0) to (0.5, 1) runs from top to bottom at any size.
    EXPECT_EQ(fill.coordinateMode(), QGradient::ObjectMode);
    EXPECT_EQ(fill.start(), QPointF(0.5, 0));
    EXPECT_EQ(fill.finalStop(), QPointF(0.5, 1));
    EXPECT_EQ(stop(fill, 0), AppColors::lift(accent, 0.1));
    EXPECT_EQ(stop(fill, 1), accent);
    EXPECT_EQ(stop(fill, 0).alpha(), 255);   // an opaque colour stays opaque in both stops
}

TEST(AppColors, LitBorderCompositesTheEdgeOverTheBase) {
    PaletteGuard guard(light);
    const QColor base = QColor::fromRgba(0xFFD5E0CE);
    const QColor edge = QColor::fromRgba(0x8CFFFFFF);   // white at 140/255
    const QLinearGradient ring = AppColors::litBorder(base, edge);
    const QColor top = stop(ring, 0);
    const qreal a = 140 / 255.0;
    // Source-over blending with white as the edge: red is 0.549 + 0.451 × 213 / 255 = 0.926. The
    // opaque base makes the result opaque too.
    EXPECT_NEAR(top.redF(), a + (1 - a) * base.redF(), 0.003);
    EXPECT_NEAR(top.blueF(), a + (1 - a) * base.blueF(), 0.003);
    EXPECT_EQ(top.alpha(), 255);
    EXPECT_EQ(stop(ring, 1), base);
}

TEST(AppColors, SettingTheSamePaletteChangesNothing) {
    // The result tells whether the palette changed. False here relies on the dark one being
    // current at the start.
    EXPECT_FALSE(AppColors::setPalette(AppPalette::darkPalette()));
    PaletteGuard guard(light);
    EXPECT_FALSE(AppColors::isDark());
    EXPECT_EQ(AppColors::bg().rgba(), 0xFFFFFFFF);
    EXPECT_FALSE(AppColors::setPalette(AppPalette::lightPalette()));
    // Switches back while the guard is still alive; its destructor then sets the dark palette once
    // more, which changes nothing.
    EXPECT_TRUE(AppColors::setPalette(AppPalette::darkPalette()));
    EXPECT_TRUE(AppColors::isDark());
}

TEST(AppColors, ModelsReadTheCurrentPalette) {
    EXPECT_EQ(modelPalette().online, dark.online.rgba());
    PaletteGuard guard(light);
    // Fetched after the switch, because the colours are those of the palette current at the call.
    const ModelPalette colors = modelPalette();
    EXPECT_EQ(colors.accent, light.accent.rgba());
    EXPECT_EQ(colors.online, light.online.rgba());
    EXPECT_EQ(colors.warning, light.warning.rgba());
    EXPECT_EQ(colors.error, light.error.rgba());
    EXPECT_EQ(colors.offline, light.offline.rgba());
    EXPECT_EQ(colors.maintenance, light.maintenance.rgba());
    EXPECT_EQ(colors.textSecondary, light.textSecondary.rgba());
}

namespace {

// Paints with the ground under it and counts its paints.
class GroundReader : public QWidget {
public:
    using QWidget::QWidget;
    QColor seen;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        // Looked up during the paint, so a new ground shows in seen only if the change also caused
        // a repaint.
        seen = AppColors::pageOf(this);
    }
};

}  // namespace

TEST(PanelGround, PageOfReadsTheNearestGroundAndRepaintsOnChange) {
    QWidget outside;
    // With no panel around the widget, the palette's own background is the answer.
    EXPECT_EQ(AppColors::pageOf(&outside), AppColors::bg());

    auto* reader = new GroundReader;
    auto* holder = new QWidget;
    (new QVBoxLayout(holder))->addWidget(reader);
    PanelGround outer(QColor(Qt::red), new PanelGround(QColor(Qt::blue), holder));
    outer.resize(100, 100);
    outer.show();
    // Painting happens through the event loop after show(), and seen holds no ground before the
    // first paint.
    ASSERT_TRUE(test::waitUntil([&] { return reader->paints > 0; }));
    EXPECT_EQ(reader->seen, QColor(Qt::blue));   // the nearest ground wins

    auto* inner = PanelGround::of(reader);
    // Had the lookup returned the outer panel, the colour changes below would test the wrong one.
    ASSERT_NE(inner, &outer);
    const int before = reader->paints;
    inner->setColor(Qt::blue);   // same colour: nobody is told
    // Lets a repaint that was queued by mistake run, so that it would show in the count.
    test::drainEvents();
    EXPECT_EQ(reader->paints, before);

    inner->setColor(Qt::green);
    // Asks for more paints and not for exactly one, as the window system may add its own.
    ASSERT_TRUE(test::waitUntil([&] { return reader->paints > before; }));
    EXPECT_EQ(reader->seen, QColor(Qt::green));
}
