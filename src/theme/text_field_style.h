#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"
#include "theme/press_style.h"

#include <QChar>

#include <chrono>

// The look of form text fields: the box, its focus glow, the floating label, the password eye
// and the lines under the box. A field keeps a reference to the style it was given, so the
// style must outlive it.
namespace style {

// The error line under a field or any other input.
struct FieldError {
    int actionGap = 10;   // between the message and its action, side by side
    ColorRef message = &AppColors::error;

    static const FieldError& standard();
};

struct TextField {
    const Press* press = &Press::standard();   // the password eye's

    // The box.
    qreal height = 52;   // single-line; a multi-line box is as high as its text
    qreal radius = 14;
    qreal borderWidth = 1;
    qreal inset = 16;    // before the text, and free after the last element
    qreal multiLinePadding = 14;   // above and below the text of a multi-line field
    std::chrono::milliseconds changeDuration{120};   // border and glow
    ColorRef fill = &AppColors::surface1;
    ColorRef border = &AppColors::border;
    ColorRef focusBorder = &AppColors::accent;
    ColorRef errorBorder = &AppColors::error;
    // A read-only field: its box unfilled, as a fixed settings row is, and its text quieter.
    ColorRef readOnlyFill = Qt::transparent;
    ColorRef readOnlyText = &AppColors::textSecondary;

    // The glow while focused without error: a spread shadow, no blur.
    ColorRef glow = &AppColors::accent;
    qreal glowAlpha = 0.14;
    qreal glowSpread = 3;

    // The text.
    ColorRef text = &AppColors::textPrimary;
    ColorRef hint = &AppColors::textMuted;
    ColorRef selection = &AppColors::accentSoft;
    ColorRef cursor = &AppColors::accent;
    qreal cursorWidth = 2;
    qreal cursorRadius = 1;
    QChar obscuring = QChar(0x2022);   // "•", what a hidden password shows per character

    // The floating label and how far it pushes the text down.
    qreal labelSize = 10.5;
    qreal labelLineRatio = 1.2;   // of labelSize
    qreal labelTop = 6;
    qreal multiLineLabelTop = 7;
    qreal labelShift = 7;
    qreal multiLineLabelShift = 9;
    ColorRef label = &AppColors::textMuted;

    // The password eye.
    qreal eyeGap = 10;
    qreal eyeIcon = 18;
    qreal eyePressFactor = 0.9;
    qreal eyeFocusRadius = 10;
    ColorRef eyeHidden = &AppColors::textMuted;
    ColorRef eyeShown = &AppColors::textPrimary;

    // Under the box.
    FieldError errorLine;
    qreal errorGap = 7;
    qreal counterGap = 5;
    ColorRef counter = &AppColors::textMuted;
    ColorRef counterFull = &AppColors::warning;

    static const TextField& standard();
};

// The six boxes of a one-time code, one digit in each.
struct CodeInput {
    int length = 6;
    qreal gap = 8;
    qreal aspect = 0.82;   // width over height of a box
    qreal radius = 14;
    qreal borderWidth = 1;
    qreal strongBorderWidth = 1.6;   // the active box, and every box in the error state
    std::chrono::milliseconds changeDuration{120};   // fill, border and glow
    ColorRef fill = &AppColors::surface1;
    ColorRef disabledFill = &AppColors::surface2;
    ColorRef border = &AppColors::border;
    ColorRef filledBorder = &AppColors::textMuted;
    ColorRef activeBorder = &AppColors::accent;
    ColorRef error = &AppColors::error;
    ColorRef digit = &AppColors::textPrimary;
    qreal digitSize = 24;   // dataL at this size
    // The active box's glow: one blurred shadow.
    ColorRef glow = &AppColors::accent;
    qreal glowAlpha = 0.16;
    qreal glowBlur = 10;

    static const CodeInput& standard();
};

}  // namespace style
