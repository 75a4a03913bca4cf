#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"
#include "theme/press_style.h"

#include <chrono>

// The look of info marks and their tip cards. A button keeps a reference to the style it was
// given and hands it to its card, so the style must outlive both.
namespace style {

struct InfoTip {
    const Press* press = &Press::standard();

    // The mark.
    int side = 20;
    qreal icon = 15.5;
    qreal pressFactor = 0.9;
    qreal focusRadius = 10;
    ColorRef iconIdle = &AppColors::textMuted;
    ColorRef iconShowing = &AppColors::textSecondary;   // while its tip is shown
    int labelGap = 5;   // from the label it follows

    // The card.
    int paddingLeft = 14;
    int paddingTop = 11;
    int paddingRight = 14;
    int paddingBottom = 12;
    int titleGap = 4;
    qreal radius = 12;
    qreal borderWidth = 1;
    qreal sheen = 0.03;
    ColorRef surface = &AppColors::surface2;
    ColorRef border = &AppColors::border;
    qreal bodySize = 12.5;
    qreal bodyLineHeight = 18;
    ColorRef body = &AppColors::textSecondary;
    std::chrono::milliseconds fadeIn{120};

    static const InfoTip& standard();
};

}  // namespace style
