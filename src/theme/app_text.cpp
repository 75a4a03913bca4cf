#include "theme/app_text.h"

#include "theme/app_colors.h"

#include <cmath>

namespace {

const QString sora = QStringLiteral("Sora");
const QString fraunces = QStringLiteral("Fraunces");
const QString spaceMono = QStringLiteral("SpaceMono");

int standardWeightBelow(int weight) { return qBound(1, weight / 100, 9) * 100; }

qreal textScale = 1;

}  // namespace

bool AppText::setScale(qreal factor) {
    if (!std::isfinite(factor) || factor <= 0 || factor == textScale) return false;
    textScale = factor;
    return true;
}

qreal AppText::scale() { return textScale; }

AppTextStyle AppText::interfaceStyle(int weight, qreal size, qreal lineHeight, std::optional<ColorRef> color,
                                     std::optional<qreal> letterSpacing, bool tabular) {
    AppTextStyle s;
    s.family = sora;
    s.weight = standardWeightBelow(weight);
    s.size = size;
    s.height = lineHeight / size;
    s.letterSpacing = letterSpacing;
    const ColorRef ref = color.value_or(ColorRef(&AppColors::textPrimary));
    s.color = ref.resolve();
    s.colorToken = ref.token();
    s.tabular = tabular;
    s.variations = {{"wght", qreal(weight)}};
    return s;
}

AppTextStyle AppText::displayStyle(int weight, qreal size, qreal lineHeight, std::optional<qreal> letterSpacing,
                                   bool tabular) {
    AppTextStyle s;
    s.family = fraunces;
    s.weight = standardWeightBelow(weight);
    s.size = size;
    s.height = lineHeight / size;
    s.letterSpacing = letterSpacing;
    s.color = AppColors::textPrimary();
    s.colorToken = &AppColors::textPrimary;
    s.tabular = tabular;
    s.variations = {{"wght", qreal(weight)}, {"opsz", qBound(9.0, size, 144.0)}};
    return s;
}

AppTextStyle AppText::monoStyle(int weight, qreal size, qreal lineHeight, std::optional<ColorRef> color,
                                std::optional<qreal> letterSpacing) {
    AppTextStyle s;
    s.family = spaceMono;
    s.weight = weight < 600 ? 400 : 700;
    s.size = size;
    s.height = lineHeight / size;
    s.letterSpacing = letterSpacing;
    const ColorRef ref = color.value_or(ColorRef(&AppColors::textSecondary));
    s.color = ref.resolve();
    s.colorToken = ref.token();
    return s;
}

AppTextStyle AppText::body() { return interfaceStyle(400, 14.5, 21); }
AppTextStyle AppText::bodySm() { return interfaceStyle(400, 13.5, 20, &AppColors::textSecondary); }
AppTextStyle AppText::bodyXs() { return interfaceStyle(400, 12.5, 19.5, &AppColors::textSecondary); }
AppTextStyle AppText::caption() { return interfaceStyle(400, 12, 16, &AppColors::textSecondary); }
AppTextStyle AppText::footnote() { return interfaceStyle(400, 11.5, 16, &AppColors::textMuted); }
AppTextStyle AppText::label() { return interfaceStyle(500, 12.5, 17, &AppColors::textSecondary); }
AppTextStyle AppText::labelStrong() { return interfaceStyle(600, 12.5, 17); }
AppTextStyle AppText::labelLg() { return interfaceStyle(500, 13.5, 17); }
AppTextStyle AppText::labelXs() { return interfaceStyle(600, 10, 12, &AppColors::textSecondary); }
AppTextStyle AppText::chip() { return interfaceStyle(600, 12, 13); }
AppTextStyle AppText::badge() { return interfaceStyle(600, 11, 12); }
AppTextStyle AppText::micro() { return interfaceStyle(600, 10.5, 13, {}, 0.84); }
AppTextStyle AppText::buttonSm() { return interfaceStyle(600, 13.5, 15); }
AppTextStyle AppText::button() { return interfaceStyle(600, 14.5, 16); }
AppTextStyle AppText::buttonLg() { return interfaceStyle(600, 15.5, 17); }
AppTextStyle AppText::dataS() { return interfaceStyle(600, 12, 16, {}, {}, true); }
AppTextStyle AppText::dataM() { return interfaceStyle(600, 14, 18, {}, {}, true); }

AppTextStyle AppText::headingXs() { return displayStyle(600, 15, 20); }
AppTextStyle AppText::headingSm() { return displayStyle(600, 16, 21); }
AppTextStyle AppText::heading() { return displayStyle(600, 18, 24); }
AppTextStyle AppText::titleXs() { return displayStyle(700, 20, 26, -0.16); }
AppTextStyle AppText::titleSm() { return displayStyle(700, 22, 28, -0.18); }
AppTextStyle AppText::title() { return displayStyle(700, 24, 30, -0.19); }
AppTextStyle AppText::displaySm() { return displayStyle(700, 28, 34, -0.22); }
AppTextStyle AppText::dataL() { return displayStyle(600, 28, 32, -0.22, true); }
AppTextStyle AppText::dataXL() { return displayStyle(700, 30, 36, -0.24, true); }

AppTextStyle AppText::mono() { return monoStyle(500, 12, 16); }
AppTextStyle AppText::monoSm() { return monoStyle(500, 11, 16, &AppColors::textMuted); }
AppTextStyle AppText::monoXs() { return monoStyle(500, 10.5, 15, &AppColors::textMuted); }
AppTextStyle AppText::eyebrow() { return monoStyle(600, 11, 13, {}, 1.1); }
AppTextStyle AppText::overline() { return monoStyle(600, 10, 13, &AppColors::textMuted, 1.2); }

AppTextStyle OnDeviceText::onDevice(const AppTextStyle& style) {
    if (AppColors::isDark()) return style;
    const AppPalette& dark = AppPalette::darkPalette();
    if (style.colorToken) {
        if (style.colorToken == &AppColors::textPrimary) return style.withColor(dark.textPrimary);
        if (style.colorToken == &AppColors::textSecondary) return style.withColor(dark.textSecondary);
        if (style.colorToken == &AppColors::textMuted) return style.withColor(dark.textMuted);
        return style;
    }
    // A colour given by value: match it against the palette's text colours.
    if (style.color == AppColors::textPrimary()) return style.withColor(dark.textPrimary);
    if (style.color == AppColors::textSecondary()) return style.withColor(dark.textSecondary);
    if (style.color == AppColors::textMuted()) return style.withColor(dark.textMuted);
    return style;
}
