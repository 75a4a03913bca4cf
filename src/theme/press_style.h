#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"

#include <chrono>

namespace style {

// The feedback every pressable control shares: hover tint, press shrink timing, disabled
// dimming and the keyboard focus ring. A control keeps a reference to the style it was given,
// so the style must outlive it; the standard one lives as long as the process.
struct Press {
    ColorRef hoverColor = &AppColors::textPrimary;
    qreal hoverAlpha = 0.05;
    qreal pressedAlpha = 0.08;   // while hovered and pressed
    qreal hoverRadius = 10;
    ColorRef ringColor = &AppColors::accent;
    qreal ringWidth = 2;
    qreal focusRadius = 10;   // until the control sets its own
    qreal focusGap = 2;       // outside the edge; negative draws inside
    qreal disabledOpacityDark = 0.45;
    qreal disabledOpacityLight = 0.58;
    std::chrono::milliseconds scaleDuration{120};
    std::chrono::milliseconds dimDuration{80};

    // The opacity of disabled and dimmed controls in the current palette.
    qreal disabledOpacity() const;

    static const Press& standard();
};

}  // namespace style
