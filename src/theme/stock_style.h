#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"

#include <chrono>
#include <cmath>

// What the stock widgets (line edits, text browsers, scroll bars, tooltips) are given of the
// design: the selection tint, the tooltip's shape, colours and delay, and the one scroll bar
// of the program. The application style keeps a reference to the style it was given, so the
// style must outlive it.
namespace style {

struct Stock {
    ColorRef selection = &AppColors::accent;
    qreal selectionAlpha = 0.35;
    qreal toolTipRadius = 10;
    ColorRef toolTipFill = &AppColors::surface3;
    ColorRef toolTipText = &AppColors::textPrimary;
    std::chrono::milliseconds toolTipWakeUp{400};   // of hovering before a tooltip shows

    // Every scroll bar: a thin rounded thumb on a faint rounded track, no step buttons. The
    // bar takes `scrollBarExtent` beside the content; the thumb keeps to its outer side, so
    // the gap towards the content is the wider one.
    int scrollBarExtent = 12;
    qreal scrollThumbWidth = 6;
    qreal scrollThumbOuterGap = 2;
    // A bar that floats over its content is only as wide as the thumb and its outer gap: the
    // bar takes every click on its strip, so a wider one would take them from the content.
    int floatingScrollBarExtent() const { return int(std::ceil(scrollThumbWidth + scrollThumbOuterGap)); }
    int scrollTrackInset = 4;   // at both ends, clear of rounded corners
    int scrollThumbMinLength = 32;
    ColorRef scrollTrack = &AppColors::track;
    ColorRef scrollThumb = &AppColors::textMuted;
    qreal scrollThumbAlpha = 0.5;
    qreal scrollThumbHoverAlpha = 0.75;
    qreal scrollThumbPressedAlpha = 0.9;

    static const Stock& standard();
};

}  // namespace style
