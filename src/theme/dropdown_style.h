#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"
#include "theme/press_style.h"

// The look of the filter dropdown. A field 40 or more high takes the large look; the small one
// sits in pane toolbars. A control keeps a reference to the style it was given, so the style
// must outlive it.
namespace style {

struct Dropdown {
    const Press* press = &Press::standard();
    qreal pressFactor = 0.99;
    qreal largeFrom = 40;      // heights from here on take the large look
    qreal menuWidth = 220;
    qreal borderWidth = 1;
    qreal chosenBorderAlpha = 0.35;

    struct Size {
        qreal padding;       // the content from the left and right edges
        qreal radius;
        qreal gap;           // between the text and the icon
        qreal textSize;      // in the chip style
        qreal icon;
    };
    Size large{14, 14, 8, 14, 14};
    Size small{10, 10, 6, 11.5, 12};

    ColorRef chosenFill = &AppColors::accentSoft;
    ColorRef chosenBorder = &AppColors::accent;
    ColorRef chosenText = &AppColors::accent;
    ColorRef fill = &AppColors::surface1;
    ColorRef border = &AppColors::divider;
    ColorRef text = &AppColors::textSecondary;
    ColorRef icon = &AppColors::textMuted;

    static const Dropdown& standard();
};

}  // namespace style
