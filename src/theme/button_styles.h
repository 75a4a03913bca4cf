#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"
#include "theme/press_style.h"

#include <chrono>

// The looks of the button family. Every number a button paints with comes from its style; a
// control keeps a reference to the style it was given, so the style must outlive it.
namespace style {

// The filled accent button: a lit rim around a filled face.
struct PrimaryButton {
    const Press* press = &Press::standard();
    qreal pressFactor = 0.97;
    qreal height = 52;
    qreal radius = 16;
    qreal rimWidth = 1;
    qreal rimLift = 0.3;      // the rim's top: the colour lifted towards white by this much
    qreal sidePadding = 25;   // inside the face, full width or not
    qreal iconSize = 17;
    qreal iconStroke = 1.9;
    qreal iconGap = 9;
    std::chrono::milliseconds usableDuration{120};   // the change between the two faces
    ColorRef color = &AppColors::accent;
    ColorRef content = &AppColors::onAccent;
    // Not usable: a neutral face under the disabled dimming. The fill faded towards the ground
    // would take the label with it, and a faded accent still reads as a button to press.
    ColorRef disabledFace = &AppColors::surface3;
    ColorRef disabledRim = &AppColors::border;
    ColorRef disabledContent = &AppColors::textPrimary;

    static const PrimaryButton& standard();
};

struct SecondaryButton {
    const Press* press = &Press::standard();
    qreal pressFactor = 0.97;
    qreal height = 48;
    qreal radius = 14;
    qreal rimWidth = 1;
    qreal sidePadding = 21;   // inside the face, full width or not
    qreal faceSheen = 0.05;
    qreal iconSize = 17;
    qreal iconGap = 8;
    ColorRef background = &AppColors::surface3;
    ColorRef rim = &AppColors::border;
    ColorRef rimEdge = &AppColors::edgeLitStrong;
    ColorRef content = &AppColors::textPrimary;

    static const SecondaryButton& standard();
};

struct DestructiveButton {
    const Press* press = &Press::standard();
    qreal pressFactor = 0.97;
    qreal height = 48;
    qreal radius = 14;
    qreal borderWidth = 1;     // tinted and disabled
    qreal sidePadding = 21;    // inside the face
    qreal tintAlpha = 0.13;
    qreal borderAlpha = 0.3;
    ColorRef color = &AppColors::error;
    ColorRef filledContent = &AppColors::onAccent;
    // Disabled, filled or tinted: the primary button's neutral face, for the same reason.
    ColorRef disabledFace = &AppColors::surface3;
    ColorRef disabledBorder = &AppColors::border;
    ColorRef disabledContent = &AppColors::textPrimary;

    static const DestructiveButton& standard();
};

struct TextButton {
    const Press* press = &Press::standard();
    qreal pressFactor = 0.96;
    qreal paddingX = 2;
    qreal paddingY = 6;
    qreal focusRadius = 10;
    ColorRef color = &AppColors::accent;

    static const TextButton& standard();
};

struct IconButton {
    const Press* press = &Press::standard();
    qreal pressFactor = 0.94;
    qreal boxSize = 34;
    qreal iconSize = 17;
    qreal radius = 10;
    qreal borderWidth = 1;
    ColorRef background = &AppColors::surface2;
    ColorRef border = &AppColors::border;
    ColorRef icon = &AppColors::textPrimary;

    static const IconButton& standard();
};

// A pill: `radius` larger than half the height rounds it fully.
struct Chip {
    const Press* press = &Press::standard();
    qreal pressFactor = 0.96;
    qreal paddingX = 12;
    qreal paddingY = 8;
    qreal radius = 99;
    qreal borderWidth = 1;
    qreal selectedBorderAlpha = 0.3;
    std::chrono::milliseconds lookDuration{120};
    ColorRef fill = &AppColors::surface1;
    ColorRef selectedFill = &AppColors::accentSoft;
    ColorRef border = &AppColors::divider;
    ColorRef selectedColor = &AppColors::accent;   // the selected border and label
    ColorRef label = &AppColors::textSecondary;

    static const Chip& standard();
};

struct Switch {
    const Press* press = &Press::standard();
    qreal pressFactor = 0.95;
    qreal trackWidth = 44;
    qreal trackHeight = 26;
    qreal knob = 20;
    qreal knobInset = 3;
    qreal borderWidth = 1;   // off only
    qreal focusRadius = 13;
    std::chrono::milliseconds slideDuration{250};
    ColorRef offTrack = &AppColors::surface3;
    ColorRef offBorder = &AppColors::border;
    ColorRef onTrack = &AppColors::accent;
    ColorRef offKnob = &AppColors::textMuted;
    ColorRef onKnob = &AppColors::onAccent;

    static const Switch& standard();
};

// Sizes in fractions of the box's side are marked `Ratio`.
struct Checkbox {
    const Press* press = &Press::standard();
    qreal pressFactor = 0.9;
    qreal radiusRatio = 0.28;   // also the focus ring's
    qreal borderWidth = 1.5;
    qreal tapExtra = 14;        // the hit area is the box plus this
    qreal checkRatio = 0.72;
    qreal checkStroke = 2.4;
    qreal dashRatio = 0.5;
    qreal dashHeight = 2;
    std::chrono::milliseconds changeDuration{120};
    ColorRef on = &AppColors::accent;
    ColorRef offBorder = &AppColors::textMuted;
    ColorRef mark = &AppColors::onAccent;

    static const Checkbox& standard();
};

}  // namespace style
