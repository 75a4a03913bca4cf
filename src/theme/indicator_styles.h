#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"

#include <chrono>

// The looks of the small indicators that show progress, choice and state: spinners, status
// dots, meters, the shimmer over skeleton blocks, the set-up line, signal bars, choice rings and
// pills, metadata pills and phone-status badges. An indicator keeps a reference to the style it
// was given, so the style must outlive it.
namespace style {

struct Spinner {
    qreal inset = 1;   // of the circle inside the square
    qreal stroke = 2;
    qreal trackAlpha = 0.3;   // of the arc's colour, when no track colour is given
    std::chrono::milliseconds turn{900};

    static const Spinner& standard();
};

struct StatusDot {
    ColorRef unlit = &AppColors::offline;   // the one colour that casts no glow
    qreal glowAlpha = 0.55;                 // of the dot's colour
    qreal glowBlur = 1.1;                   // times the dot's size
    qreal glowReach = 2.2;                  // of the layer the glow paints in, times the size
    qreal lowest = 0.3;                     // the pulse's faintest opacity
    std::chrono::milliseconds period{1400};   // each way of the pulse

    static const StatusDot& standard();
};

struct MeterBar {
    ColorRef track = &AppColors::track;
    qreal lift = 0.22;   // the bar's right end is its colour lifted by this much
    std::chrono::milliseconds colorDuration{200};

    static const MeterBar& standard();
};

// The shimmer and the skeleton blocks it lights share one style.
struct Shimmer {
    ColorRef ground = &AppColors::surface2;   // the blocks' fill outside the band
    ColorRef highlight = &AppColors::shimmer;
    qreal band = 1;   // the band's width, in alignment units (the child spans -1 to 1)
    std::chrono::milliseconds sweep{1600};

    static const Shimmer& standard();
};

struct SettingUpLine {
    ColorRef color = &AppColors::accent;   // the text and the bar
    ColorRef track = &AppColors::track;
    qreal barHeight = 2;
    qreal barGap = 4;     // between the text and the bar
    qreal segment = 0.3;  // the sliding segment, of the width
    std::chrono::milliseconds slide{2000};

    static const SettingUpLine& standard();
};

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
    const StatusDot* dot = &StatusDot::standard();
    int paddingX = 10;
    int paddingY = 6;
    int dotSize = 6;
    int dotGap = 6;
    qreal fillAlpha = 0.12;          // of the status colour
    qreal offlineFillAlpha = 0.14;
    std::chrono::milliseconds reconnectingPeriod{1000};   // the others pulse at the dot's period

    static const StatusBadge& standard();
};

}  // namespace style
