#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"
#include "theme/press_style.h"
#include "theme/text_field_style.h"

#include <optional>

// The looks of the pane toolbar and its compact controls, and of the full-size search box of
// lists. A control keeps a reference to the style it was given, so the style must outlive it.
namespace style {

struct PaneToolbar {
    int height = 46;       // the divider line included
    int paddingX = 16;
    int gap = 8;           // after each leading view, before each trailing one
    int dividerWidth = 1;
    ColorRef background = &AppColors::bg;
    ColorRef divider = &AppColors::divider;

    static const PaneToolbar& standard();
};

struct ToolbarButton {
    const Press* press = &Press::standard();
    qreal pressFactor = 0.99;
    qreal height = 28;
    qreal radius = 10;
    qreal paddingX = 10;            // with the label
    qreal iconOnlyPaddingX = 7.5;
    qreal borderWidth = 1;
    qreal icon = 13;
    qreal iconGap = 7;
    qreal labelSize = 11.5;         // in the chip style
    qreal primaryBorderAlpha = 0.5;
    qreal selectedBorderAlpha = 0.35;
    ColorRef accent = &AppColors::accent;
    ColorRef onAccent = &AppColors::onAccent;
    ColorRef selectedFill = &AppColors::accentSoft;
    ColorRef fill = &AppColors::surface1;
    ColorRef border = &AppColors::divider;
    ColorRef iconColor = &AppColors::textSecondary;
    ColorRef label = &AppColors::textPrimary;

    static const ToolbarButton& standard();
};

// The search box shared by the toolbar's compact search and the lists' full-size field.
struct SearchBox {
    const Press* press = &Press::standard();
    qreal height = 28;
    qreal radius = 10;
    qreal borderWidth = 1;
    int paddingLeft = 9;
    int paddingRight = 6;
    qreal icon = 13;
    std::optional<qreal> iconStroke;   // the icon's own unless given
    int iconGap = 7;
    qreal textSize = 12.5;
    bool bodyText = false;   // the text in the small body style, else in the label style
    qreal clear = 12;
    int clearGap = 4;        // before the clear button
    qreal clearPressFactor = 0.97;
    qreal clearMinimumSize = 0;   // 0: the icon's size
    qreal clearFocusRadius = 6;
    ColorRef fill = &AppColors::surface1;
    ColorRef border = &AppColors::divider;
    ColorRef iconColor = &AppColors::textMuted;
    // The text, hint, selection and caret colours and the caret's width.
    TextField editor = [] {
        TextField st;
        st.hint = &AppColors::textMuted;
        st.cursorWidth = 1.5;
        st.cursorRadius = 0.75;
        return st;
    }();

    // The toolbar's compact search.
    static const SearchBox& toolbar();
    // The full-size search field of lists.
    static const SearchBox& field();
};

}  // namespace style
