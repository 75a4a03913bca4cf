#include "theme/app_palette.h"

#include "theme/app_colors.h"

#include <cmath>

namespace {

QColor argb(quint32 value) { return QColor::fromRgba(value); }

AppPalette makeDark() {
    AppPalette p;
    p.dark = true;
    p.bg = argb(0xFF0E1309);
    p.surface1 = argb(0xFF141A0C);
    p.surface2 = argb(0xFF19200F);
    p.surface3 = argb(0xFF212A16);
    p.navSurface = argb(0xFF0A0E06);
    p.divider = argb(0xFF1F2714);
    p.border = argb(0xFF2E3A22);
    p.accent = argb(0xFFD2B667);
    p.accentBright = argb(0xFFE0C87F);
    p.accentDeep = argb(0xFFB0964E);
    p.accentSubtleSolid = argb(0xFF3B3A22);
    p.accentTint = argb(0xFF1D1E12);
    p.onAccent = argb(0xFF1B2113);
    p.gold = argb(0xFFD2B667);
    p.textPrimary = argb(0xFFF4F1E8);
    p.textSecondary = argb(0xFFC6C9B5);
    p.textMuted = argb(0xFF9BA389);
    p.textDisabled = argb(0xFF79806A);
    p.online = argb(0xFF8CC077);
    p.warning = argb(0xFFE2914A);
    p.error = argb(0xFFDE897E);
    p.offline = argb(0xFF99A08D);
    p.maintenance = argb(0xFFE0C87F);
    p.track = argb(0x12FFFFFF);
    p.trackStrong = argb(0x24FFFFFF);
    p.scrim = argb(0x80000000);
    p.shimmer = argb(0xFF36402A);
    p.edgeLit = argb(0x14FFFFFF);
    p.edgeLitStrong = argb(0x24FFFFFF);
    p.shadowStrength = 1.0;
    p.glowStrength = 1.0;
    return p;
}

AppPalette makeLight() {
    AppPalette p;
    p.dark = false;
    p.bg = argb(0xFFFFFFFF);
    p.surface1 = argb(0xFFF1F6EE);
    p.surface2 = argb(0xFFE7EFE2);
    p.surface3 = argb(0xFFDCE7D6);
    p.navSurface = argb(0xFFF7FAF5);
    p.divider = argb(0xFFE3EADF);
    p.border = argb(0xFFD5E0CE);
    p.accent = argb(0xFF2D3A1F);
    p.accentBright = argb(0xFF3E5029);
    p.accentDeep = argb(0xFF1E2814);
    p.accentSubtleSolid = argb(0xFFE3EEDC);
    p.accentTint = argb(0xFFF2F8EF);
    p.onAccent = argb(0xFFFFFFFF);
    p.gold = argb(0xFFD2B667);
    p.textPrimary = argb(0xFF2D3A1F);
    p.textSecondary = argb(0xFF3A4A2A);
    p.textMuted = argb(0xFF4A5A3B);
    p.textDisabled = argb(0xFF77806B);
    p.online = argb(0xFF2F5A26);
    p.warning = argb(0xFF8A4A12);
    p.error = argb(0xFF8C332C);
    p.offline = argb(0xFF495244);
    p.maintenance = argb(0xFF3E5029);
    p.track = argb(0x14000000);
    p.trackStrong = argb(0x1F000000);
    p.scrim = argb(0x4D000000);
    p.shimmer = argb(0xFFF7FAF5);
    p.edgeLit = argb(0x59FFFFFF);
    p.edgeLitStrong = argb(0x8CFFFFFF);
    p.shadowStrength = 0.3;
    p.glowStrength = 0.45;
    return p;
}

QLinearGradient vertical(const QColor& top, const QColor& bottom) {
    QLinearGradient gradient(0.5, 0.0, 0.5, 1.0);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0.0, top);
    gradient.setColorAt(1.0, bottom);
    return gradient;
}

// Ordinary source-over compositing of two straight-alpha colours.
QColor alphaBlend(const QColor& over, const QColor& under) {
    const qreal a = over.alphaF();
    if (a <= 0.0) return under;
    const qreal b = under.alphaF() * (1.0 - a);
    const qreal out = a + b;
    auto channel = [&](qreal top, qreal bottom) { return (top * a + bottom * b) / out; };
    return QColor::fromRgbF(float(channel(over.redF(), under.redF())), float(channel(over.greenF(), under.greenF())),
                            float(channel(over.blueF(), under.blueF())), float(out));
}

}  // namespace

const AppPalette& AppPalette::darkPalette() {
    static const AppPalette palette = makeDark();
    return palette;
}

const AppPalette& AppPalette::lightPalette() {
    static const AppPalette palette = makeLight();
    return palette;
}

bool AppPalette::isRaised() const { return relativeLuminance(surface1) > relativeLuminance(bg); }

QLinearGradient AppPalette::sheen(const QColor& color, qreal t) const {
    return vertical(isRaised() ? AppColors::lift(color, t) : AppColors::shade(color, t), color);
}

QLinearGradient AppPalette::litBorder(const QColor& base, const QColor& edge) const {
    return vertical(alphaBlend(edge, base), base);
}

qreal AppPalette::relativeLuminance(const QColor& color) {
    auto linear = [](qreal c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}
