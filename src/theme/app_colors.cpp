/*
 * Holds the current palette and derives further colours from it by replacing alpha or mixing
 * channels. Reads go through palette() to a single static object that starts dark and that
 * setPalette() overwrites in place. A file-level initialiser also hands the models a function that
 * reads the same object.
 */
#include "theme/app_colors.h"

#include "models/model_palette.h"
#include "theme/panel_ground.h"

#include <QWidget>

namespace {

AppPalette& current() {
    // Built on first use, so start-up code such as modelsServed can reach it whatever order files
    // are initialised in.
    static AppPalette palette = AppPalette::darkPalette();
    return palette;
}

quint32 argb(const QColor& color) { return color.rgba(); }

// The models pick their status colours from the design system's current palette. Any program
// that paints links this file, so the provider is in place before the first model asks.
[[maybe_unused]] const bool modelsServed = [] {
    setModelPaletteProvider([] {
        // Read at each call, so models asking after setPalette() get the new colours.
        const AppPalette& p = AppColors::palette();
        return ModelPalette{argb(p.accent),  argb(p.online),      argb(p.warning),      argb(p.error),
                            argb(p.offline), argb(p.maintenance), argb(p.textSecondary)};
    });
    return true;
}();

}  // namespace

const AppPalette& AppColors::palette() { return current(); }

bool AppColors::setPalette(const AppPalette& palette) {
    if (current() == palette) return false;
    current() = palette;
    return true;
}

QColor AppColors::withAlpha(const QColor& color, qreal alpha) {
    QColor result = color;
    result.setAlphaF(float(qBound(0.0, alpha, 1.0)));
    return result;
}

QColor AppColors::accentSoft() { return withAlpha(accent(), isDark() ? 0.14 : 0.12); }
QColor AppColors::onlineSoft() { return withAlpha(online(), isDark() ? 0.12 : 0.11); }
QColor AppColors::warningSoft() { return withAlpha(warning(), isDark() ? 0.12 : 0.11); }
QColor AppColors::offlineSoft() { return withAlpha(offline(), isDark() ? 0.14 : 0.11); }

QColor AppColors::pageOf(QWidget* context) {
    PanelGround* ground = PanelGround::of(context);
    if (!ground) return bg();
    // A widget may ask on each paint; UniqueConnection keeps the connections from piling up. It
    // needs a member function as the slot, so a lambda would not do here.
    QObject::connect(ground, &PanelGround::colorChanged, context, qOverload<>(&QWidget::update),
                     Qt::UniqueConnection);
    return ground->color();
}

QColor AppColors::lerp(const QColor& from, const QColor& to, qreal t) {
    // With t = 0.1, a channel at 0.5 lifted towards 1.0 becomes 0.5 + 0.5 * 0.1 = 0.55. Callers
    // keep t within 0 to 1, as it is not clamped.
    auto mix = [t](float a, float b) { return float(a + (b - a) * t); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

QColor AppColors::lift(const QColor& color, qreal t) { return lerp(color, QColor(255, 255, 255, 255), t); }
QColor AppColors::shade(const QColor& color, qreal t) { return lerp(color, QColor(0, 0, 0, 255), t); }

QLinearGradient AppColors::fill(const QColor& color) {
    QLinearGradient gradient(0.5, 0.0, 0.5, 1.0);
    // ObjectMode measures the end points as fractions of the painted shape, so the gradient spans
    // a control of any height.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0.0, lift(color, 0.1));
    gradient.setColorAt(1.0, color);
    return gradient;
}
