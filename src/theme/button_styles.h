#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"
#include "theme/press_style.h"

#include <chrono>

// The looks of the button family. Every number a button paints with comes from its style; a
// control keeps a reference to the style it was given, so the style must outlive it.
namespace style {

// A coloured button that cannot be used, under the one disabled dimming: its colour steeped into
// the ground, edged in the colour, with the label in the text colour. A light colour under a dark
// label (the dark palette's gold) dimmed as a whole takes its label with it, and a neutral face
// would pass for an enabled secondary button.
struct DisabledFace {
    ColorRef ground = &AppColors::bg;
    qreal steepDark = 0.22;
    qreal steepLight = 0;      // the light palette: its dark colours steeped at all dull the label
    qreal edgeStrength = 0.5;  // the edge: the steeped face taken this far to the colour
    ColorRef content = &AppColors::textPrimary;

    qreal steep() const { return AppColors::isDark() ? steepDark : steepLight; }
    QColor face(const QColor& color) const { return AppColors::lerp(ground.resolve(), color, steep()); }
    QColor edge(const QColor& color) const { return AppColors::lerp(face(color), color, edgeStrength); }
};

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
    DisabledFace disabled;   // not usable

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
    DisabledFace disabled;   // filled or tinted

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
