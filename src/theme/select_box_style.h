#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"
#include "theme/press_style.h"

// The looks of the select box and of the settings line it sits in. A control keeps a reference
// to the style it was given, so the style must outlive it.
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

// A settings line: its label (with an optional hint under it) and its control.
struct SettingRow {
    int paddingY = 9;
    int hintGap = 2;
    ColorRef label = &AppColors::textPrimary;
    ColorRef disabledLabel = &AppColors::textDisabled;
    qreal hintSize = 11.5;
    qreal hintLineHeight = 1.4;   // of the size
    ColorRef hint = &AppColors::textMuted;

    static const SettingRow& standard();
};

}  // namespace style
