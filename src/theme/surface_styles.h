#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"
#include "theme/press_style.h"

// The looks of the surfaces screens lay their content on: lit cards, grouped settings lists,
// the back chip, alert banners and the "View all" row. A surface keeps a reference to the
// style it was given, so the style must outlive it.
namespace style {

// A lit card; a flat one (no colours given) paints nothing.
struct Card {
    qreal rimWidth = 1;
    qreal sheen = 0.035;
    qreal raisedSheen = 0.05;
    ColorRef face = &AppColors::surface1;
    ColorRef raisedFace = &AppColors::surface2;
    ColorRef border = &AppColors::divider;
    ColorRef raisedBorder = &AppColors::border;
    ColorRef edge = &AppColors::edgeLit;
    ColorRef raisedEdge = &AppColors::edgeLitStrong;

    static const Card& standard();
};

struct SettingsGroup {
    int radius = 16;
    qreal borderWidth = 1;
    int gapAfter = 14;
    int dividerInset = 16;       // on the right, and on the left unless every row has an icon
    int iconDividerInset = 44;   // on the left when every row has an icon: under the labels
    ColorRef border = &AppColors::border;

    static const SettingsGroup& standard();
};

struct BackChip {
    const Press* press = &Press::standard();
    qreal pressFactor = 0.94;
    int side = 36;
    qreal radius = 12;
    qreal borderWidth = 1;
    qreal icon = 16;
    ColorRef fill = &AppColors::surface1;
    ColorRef border = &AppColors::border;
    ColorRef iconColor = &AppColors::textPrimary;

    static const BackChip& standard();
};

struct AlertBanner {
    const Press* press = &Press::standard();
    qreal pressFactor = 0.99;
    qreal focusRadius = 10;
    int paddingX = 14;
    int paddingY = 11;
    qreal radius = 14;
    qreal borderWidth = 1;
    qreal fillAlpha = 0.09;     // of the banner's colour
    qreal borderAlpha = 0.22;
    qreal dot = 8;
    int dotGap = 10;
    int titleGap = 1;
    qreal chevron = 15;
    ColorRef chevronColor = &AppColors::textMuted;

    static const AlertBanner& standard();
};

struct ViewAllRow {
    const Press* press = &Press::standard();
    qreal pressFactor = 0.99;
    qreal focusRadius = 10;
    qreal focusGap = -2;
    int paddingX = 16;
    int minHeight = 46;
    qreal chevron = 14;
    qreal chevronGap = 6;
    ColorRef color = &AppColors::accent;

    static const ViewAllRow& standard();
};

}  // namespace style
