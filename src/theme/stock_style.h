#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"

#include <chrono>

// What the stock widgets (line edits, text browsers, scroll bars, tooltips) are given of the
// design: the selection tint and the tooltip's shape, colours and delay. The application
// style keeps a reference to the style it was given, so the style must outlive it.
namespace style {

struct Stock {
    ColorRef selection = &AppColors::accent;
    qreal selectionAlpha = 0.35;
    qreal toolTipRadius = 10;
    ColorRef toolTipFill = &AppColors::surface3;
    ColorRef toolTipText = &AppColors::textPrimary;
    std::chrono::milliseconds toolTipWakeUp{400};   // of hovering before a tooltip shows

    static const Stock& standard();
};

}  // namespace style
