#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"

#include <chrono>

// The looks of the small indicators that show choice and state: signal bars, choice rings and
// pills, metadata pills and phone-status badges. An indicator keeps a reference to the style it
// was given, so the style must outlive it.
namespace style {

struct SignalBars {
    qreal barWidth = 3;
    qreal gap = 1.5;
    qreal heights[4] = {5, 8, 11, 14};
    qreal radius = 1;
    ColorRef dim = &AppColors::textPrimary;   // the bars not lit
    qreal dimAlpha = 0.12;

    static const SignalBars& standard();
};

struct ChoiceRing {
    int side = 20;
    ColorRef selected = &AppColors::accent;
    qreal check = 11;
    qreal checkStroke = 2.4;
    ColorRef checkColor = &AppColors::onAccent;
    qreal ringWidth = 1.5;
    ColorRef ring = &AppColors::textMuted;
    qreal ringAlpha = 0.6;

    static const ChoiceRing& standard();
};

struct ChoicePill {
    int height = 40;
    int paddingX = 16;
    int barsGap = 8;   // after the signal bars
    qreal labelSize = 13;
    std::chrono::milliseconds lookDuration{120};
    qreal borderWidth = 1;
    qreal selectedBorderWidth = 1.4;
    ColorRef border = &AppColors::border;
    ColorRef selected = &AppColors::accent;   // the selected border and label
    qreal selectedBorderAlpha = 0.6;
    ColorRef selectedFill = &AppColors::accentSoft;
    ColorRef label = &AppColors::textPrimary;
    ColorRef dimmedLabel = &AppColors::textMuted;
    ColorRef bars = &AppColors::online;

    static const ChoicePill& standard();
};

struct MetaPill {
    int paddingX = 10;
    int paddingY = 6;
    ColorRef fill = &AppColors::surface2;
    ColorRef text = &AppColors::textSecondary;

    static const MetaPill& standard();
};

struct StatusBadge {
    int paddingX = 10;
    int paddingY = 6;
    int dotSize = 6;
    int dotGap = 6;
    qreal fillAlpha = 0.12;          // of the status colour
    qreal offlineFillAlpha = 0.14;

    static const StatusBadge& standard();
};

}  // namespace style
