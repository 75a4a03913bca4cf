#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"
#include "theme/press_style.h"

// The look of the select box. A box keeps a reference to the style it was given, so the
// style must outlive it.
namespace style {

struct SelectBox {
    const Press* press = &Press::standard();
    qreal pressFactor = 1;
    qreal width = 232;   // also its menu's
    qreal height = 32;
    qreal paddingLeft = 11;
    qreal paddingRight = 8;
    qreal radius = 10;
    qreal borderWidth = 1;
    qreal chevron = 13;
    qreal chevronGap = 6;
    qreal chevronStroke = 2;
    ColorRef fill = &AppColors::surface1;
    ColorRef border = &AppColors::border;
    ColorRef text = &AppColors::textPrimary;
    ColorRef disabledText = &AppColors::textDisabled;
    ColorRef chevronColor = &AppColors::textMuted;

    static const SelectBox& standard();
};

}  // namespace style
