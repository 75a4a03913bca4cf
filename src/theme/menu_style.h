#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"
#include "theme/press_style.h"

#include <QMarginsF>

// The look of popup menus: the card, its rows, dividers and quick buttons. A control keeps a
// reference to the style it was given, so the style must outlive it.
namespace style {

struct Menu {
    const Press* press = &Press::standard();

    // The card.
    qreal radius = 16;
    qreal borderWidth = 1;
    qreal sheen = 0.03;
    ColorRef surface = &AppColors::surface1;   // also the icons' knockout
    ColorRef border = &AppColors::border;
    qreal listPadding = 5;   // above the first row and below the last

    // Rows.
    qreal rowPressFactor = 1;
    qreal rowPaddingX = 12;
    qreal rowPaddingY = 8;
    qreal rowMargin = 5;   // left and right of interactive rows
    qreal focusRadius = 10;
    qreal iconSize = 14;
    qreal iconGap = 10;
    qreal labelSize = 13;
    qreal shortcutSize = 10;
    qreal shortcutGap = 10;
    qreal markGap = 8;
    qreal checkSize = 13;
    qreal chevronSize = 12;
    ColorRef label = &AppColors::textPrimary;
    ColorRef selected = &AppColors::accent;
    ColorRef destructive = &AppColors::error;
    ColorRef muted = &AppColors::textMuted;   // the chevron and a header's icon
    ColorRef openHighlight = &AppColors::textPrimary;
    qreal openHighlightAlpha = 0.06;   // behind the row whose submenu is open
    qreal openHighlightRadius = 10;

    // Dividers.
    qreal dividerAbove = 4;
    qreal dividerWidth = 1;
    qreal dividerBelow = 5;
    ColorRef divider = &AppColors::divider;

    // The quick row.
    QMarginsF quickPadding{5, 2, 5, 4};
    qreal quickPressFactor = 0.94;
    qreal quickHeight = 34;
    qreal quickIcon = 16;
    ColorRef quickDisabled = &AppColors::textDisabled;

    static const Menu& standard();
};

}  // namespace style
