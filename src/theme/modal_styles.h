#pragma once

#include "theme/app_colors.h"
#include "theme/button_styles.h"
#include "theme/color_ref.h"

// The look of the modal surfaces: sheets with their close button, and side panels. A surface
// keeps a reference to the style it was given, so the style must outlive it.
namespace style {

struct Sheet {
    qreal radius = 20;
    qreal borderWidth = 1;
    qreal topExtra = 10;   // added to the content's top padding, room under the close button
    qreal closeInset = 12;   // of the close button's face from the top and right edges
    ColorRef surface = &AppColors::navSurface;
    ColorRef border = &AppColors::border;
    // The round close button.
    IconButton close = [] {
        IconButton close;
        close.boxSize = 30;
        close.iconSize = 14;
        close.radius = 15;
        close.background = &AppColors::surface1;
        close.border = &AppColors::divider;
        close.icon = &AppColors::textSecondary;
        return close;
    }();

    static const Sheet& standard();
};

struct SidePanel {
    ColorRef surface = &AppColors::navSurface;   // also the ground of what the panel shows
    ColorRef border = &AppColors::border;        // on the edge facing the window
    int borderWidth = 1;
    qreal barrierAlpha = 0.35;   // the scrim's alpha replaced
    qreal rightSlide = 0.12;     // of the window's width, where a right panel starts its entrance
    qreal leftSlide = 0.06;

    static const SidePanel& standard();
};

}  // namespace style
