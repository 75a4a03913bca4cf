#pragma once

#include "theme/app_colors.h"
#include "theme/button_styles.h"
#include "theme/color_ref.h"

#include <QMarginsF>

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

// The ready-made confirmation sheet: a tinted icon badge, the question, the explanation, an
// optional note and typed word, the confirm button and the cancel line.
struct ConfirmationSheet {
    QMarginsF padding{22, 10, 22, 22};

    qreal badgeSize = 52;
    qreal badgeRadius = 16;
    qreal badgeIcon = 26;
    qreal badgeAlpha = 0.13;   // of the icon colour, behind the icon
    int badgeGap = 14;

    int titleGap = 10;
    qreal messageSize = 13.5;
    qreal messageLineHeight = 20;
    int messageWidth = 300;
    ColorRef message = &AppColors::textSecondary;

    int noteGap = 10;
    qreal noteSize = 12.5;
    qreal noteLineHeight = 18;
    int noteWidth = 290;
    ColorRef note = &AppColors::warning;   // unless the caller gives one

    int typeGap = 16;
    int instructionGap = 8;

    int confirmGap = 20;
    PrimaryButton confirm;
    qreal confirmTextSize = 15.5;
    ColorRef destructive = &AppColors::error;

    int cancelGap = 6;
    qreal cancelHeight = 48;
    qreal cancelPressFactor = 0.97;
    qreal cancelFocusRadius = 10;
    qreal cancelTextSize = 14.5;
    ColorRef cancel = &AppColors::textSecondary;

    static const ConfirmationSheet& standard();
};

}  // namespace style
