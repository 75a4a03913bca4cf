#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"
#include "theme/press_style.h"

#include <chrono>

// The look of the toast card. A card keeps a reference to the style it was given, so the
// style must outlive it.
namespace style {

struct Toast {
    const Press* press = &Press::standard();   // the action's

    // Where the card sits in its overlay.
    int sideInset = 16;
    int bottomInset = 24;
    int maxWidth = 480;   // over one view: the card, as wide as its message up to this

    // The card.
    qreal paddingX = 16;
    qreal paddingY = 12;
    qreal radius = 14;
    qreal borderWidth = 1;
    ColorRef surface = &AppColors::surface2;
    ColorRef border = &AppColors::border;
    std::chrono::milliseconds entranceDuration{200};
    qreal entranceRise = 0.25;   // of the card's height, below its place at the start

    // The round badge and its icon.
    qreal badge = 24;
    qreal badgeGap = 11;
    qreal badgeIcon = 12;
    qreal badgeIconStroke = 3;
    ColorRef badgeIconColor = &AppColors::bg;

    // The message and the action.
    qreal messageSize = 13.5;
    ColorRef message = &AppColors::textPrimary;
    qreal actionGap = 12;
    qreal actionSize = 12.5;
    qreal actionPadding = 2;
    qreal actionPressFactor = 0.97;
    qreal actionFocusRadius = 10;
    ColorRef action = &AppColors::accent;

    static const Toast& standard();
};

}  // namespace style
