#include "theme/app_icon.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/icon_painter.h"
#include "theme/palette_guard.h"

#include "support/run_task.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QImage paintIcon(const IconSpec& spec, int size, const QColor& color, std::optional<qreal> stroke = {},
                 std::optional<QColor> knockout = {}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    IconPainter::paint(painter, spec, QRectF(0, 0, size, size), color, stroke, knockout);
    return image;
}

// Dark rows of one column: the thickness of a horizontal line.
int inkRows(const QImage& image, int x) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) rows += qGray(image.pixel(x, y)) < 128;
    return rows;
}

}  // namespace

TEST(IconPainter, ScalesTheViewBoxAndItsStrokes) {
    // "minus" is "M5 12h14" at 1.8: at ten times the view box, an 18 pixel line from 50 to 190.
    const QImage big = paintIcon(AppIcons::minus, 240, Qt::black);
    EXPECT_NEAR(inkRows(big, 120), 18, 1);
    EXPECT_EQ(qGray(big.pixel(120, 120)), 0);
    EXPECT_EQ(qGray(big.pixel(30, 120)), 255);
    // An override replaces the IconSpec's width.
    EXPECT_NEAR(inkRows(paintIcon(AppIcons::minus, 240, Qt::black, 1.0), 120), 10, 1);
    // 16 / 24 × 1.7 ≈ 1.13 pixels: the line covers barely more than one row's worth of ink.
    const QImage small = paintIcon(AppIcons::clock, 16, Qt::black);
    EXPECT_LT(qGray(small.pixel(8, 3)), 255);
}

TEST(IconPainter, KnockoutsTakeTheGroundOfThePaletteAtPaintTime) {
    // The first knob of "sliders" sits at (15, 8.5) over the line "M4 8.5h16": its knockout
    // interrupts the line, so the knob's centre shows the ground colour.
    for (const AppPalette* palette : {&AppPalette::darkPalette(), &AppPalette::lightPalette()}) {
        PaletteGuard guard(*palette);
        const QImage image = paintIcon(AppIcons::sliders, 48, Qt::black);
        EXPECT_EQ(QColor(image.pixel(30, 17)), palette->surface1);
        EXPECT_EQ(qGray(image.pixel(12, 17)), 0);   // the line left of the knob
    }
    const QImage own = paintIcon(AppIcons::sliders, 48, Qt::black, {}, QColor(Qt::red));
    EXPECT_EQ(QColor(own.pixel(30, 17)), QColor(Qt::red));
}

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

}  // namespace

TEST(AppIcon, RepaintsOnlyWhenAnInputChanges) {
    AppIcon icon(AppIcons::check, 24, &AppColors::textPrimary);
    EXPECT_EQ(icon.sizeHint(), QSize(24, 24));
    PaintCounter counter;
    icon.installEventFilter(&counter);
    icon.show();
    ASSERT_TRUE(test::waitUntil([&] { return counter.paints > 0; }));

    auto paintsAfter = [&](auto change) {
        test::drainEvents();
        counter.paints = 0;
        change();
        test::drainEvents();
        return counter.paints;
    };
    EXPECT_EQ(paintsAfter([&] { icon.setSpec(AppIcons::check); }), 0);
    EXPECT_EQ(paintsAfter([&] { icon.setColor(&AppColors::textPrimary); }), 0);
    EXPECT_EQ(paintsAfter([&] { icon.setStrokeWidth(std::nullopt); }), 0);
    EXPECT_EQ(paintsAfter([&] { icon.setKnockout(std::nullopt); }), 0);
    EXPECT_EQ(paintsAfter([&] { icon.setSpec(AppIcons::plus); }), 1);
    EXPECT_EQ(paintsAfter([&] { icon.setColor(QColor(Qt::red)); }), 1);
    EXPECT_EQ(paintsAfter([&] { icon.setStrokeWidth(2.0); }), 1);
    EXPECT_EQ(paintsAfter([&] { icon.setKnockout(ColorRef(&AppColors::bg)); }), 1);
}

TEST(AppIcon, ATokenColourFollowsAPaletteSwitch) {
    AppIcon icon(AppIcons::minus, 48, &AppColors::accent);
    icon.resize(48, 48);
    const QColor darkInk = icon.grab().toImage().pixelColor(24, 24);
    PaletteGuard guard(AppPalette::lightPalette());
    const QColor lightInk = icon.grab().toImage().pixelColor(24, 24);
    EXPECT_EQ(darkInk.rgb(), AppPalette::darkPalette().accent.rgb());
    EXPECT_EQ(lightInk.rgb(), AppPalette::lightPalette().accent.rgb());
}
