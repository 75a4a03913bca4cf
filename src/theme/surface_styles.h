#pragma once

#include "theme/app_colors.h"
#include "theme/button_styles.h"
#include "theme/color_ref.h"
#include "theme/press_style.h"

#include <QMargins>

// The looks of the surfaces screens lay their content on: lit cards, section labels, grouped
// settings lists and their rows, hairlines, screen headers with the back chip, the empty state,
// fact lines, alert banners, the "View all" row, the ambient glow and the brand mark. A surface
// keeps a reference to the style it was given, so the style must outlive it.
namespace style {

// A lit card; a flat one (no colours given) paints nothing.
struct Card {
    qreal rimWidth = 1;
    qreal sheen = 0.035;
    qreal raisedSheen = 0.05;
    ColorRef face = &AppColors::surface1;
    ColorRef raisedFace = &AppColors::surface2;
    ColorRef border = &AppColors::divider;
    ColorRef raisedBorder = &AppColors::border;
    ColorRef edge = &AppColors::edgeLit;
    ColorRef raisedEdge = &AppColors::edgeLitStrong;

    static const Card& standard();
};

struct Hairline {
    int thickness = 1;
    ColorRef color = &AppColors::divider;

    static const Hairline& standard();
    // Across a raised card's face (the second surface), where the divider all but vanishes:
    // the card's own edge colour.
    static const Hairline& raised();
};

struct SettingsGroup {
    int radius = 16;
    qreal borderWidth = 1;
    int gapAfter = 14;
    int dividerInset = 16;       // on the right, and on the left unless every row has an icon
    int iconDividerInset = 44;   // on the left when every row has an icon: under the labels
    ColorRef border = &AppColors::border;
    const Hairline* divider = &Hairline::standard();   // between rows

    static const SettingsGroup& standard();
};

struct SectionLabel {
    QMargins padding{0, 0, 0, 10};   // unless the caller gives its own
    ColorRef text = &AppColors::textMuted;

    static const SectionLabel& standard();
};

struct SettingsRow {
    const Press* press = &Press::standard();
    qreal pressFactor = 0.99;
    qreal focusRadius = 10;
    qreal focusGap = -2;   // the ring inside the row
    int paddingX = 16;
    int textPaddingY = 10;
    int statusGap = 2;
    qreal icon = 17;
    int iconGap = 11;
    int thumbnailGap = 12;
    ColorRef iconColor = &AppColors::textSecondary;
    ColorRef iconKnockout = &AppColors::bg;
    ColorRef label = &AppColors::textPrimary;
    qreal labelLineHeight = 1.28;
    qreal statusSize = 11.5;
    int badgeGap = 10;
    int valueGap = 10;
    int valueGapAfterBadge = 7;
    qreal valueSize = 13;
    qreal valueLineHeight = 1.2;
    int valueMaxWidth = 150;
    int trailingGap = 10;
    int chevronGap = 8;
    qreal chevron = 14;
    ColorRef chevronColor = &AppColors::textMuted;

    static const SettingsRow& standard();
};

struct BackChip {
    const Press* press = &Press::standard();
    qreal pressFactor = 0.94;
    int side = 36;
    qreal radius = 12;
    qreal borderWidth = 1;
    qreal icon = 16;
    ColorRef fill = &AppColors::surface1;
    ColorRef border = &AppColors::border;
    ColorRef iconColor = &AppColors::textPrimary;

    static const BackChip& standard();
};

struct ScreenHeader {
    const BackChip* backChip = &BackChip::standard();
    int backGap = 12;   // from the back chip's visible edge to the title
    int subtitleGap = 1;
    ColorRef subtitle = &AppColors::textSecondary;

    static const ScreenHeader& standard();
};

struct EmptyState {
    const PrimaryButton* button = &PrimaryButton::standard();
    int paddingX = 24;
    int illustrationGap = 30;
    int titleGap = 12;
    int messageGap = 28;
    ColorRef title = &AppColors::textPrimary;
    ColorRef message = &AppColors::textSecondary;
    qreal messageSize = 14.5;
    qreal messageLineHeight = 21;   // pixels
    int messageMaxWidth = 280;
    qreal buttonHeight = 52;
    qreal buttonRadius = 16;
    qreal buttonTextSize = 15.5;

    static const EmptyState& standard();
};

struct FactLine {
    qreal icon = 14;
    int iconDrop = 1;   // below the text's top
    int gap = 9;
    ColorRef text = &AppColors::textSecondary;
    qreal textSize = 12.5;
    qreal textLineHeight = 1.36;

    static const FactLine& standard();
};

struct AlertBanner {
    const Press* press = &Press::standard();
    qreal pressFactor = 0.99;
    qreal focusRadius = 10;
    int paddingX = 14;
    int paddingY = 11;
    qreal radius = 14;
    qreal borderWidth = 1;
    qreal fillAlpha = 0.09;     // of the banner's colour
    qreal borderAlpha = 0.22;
    qreal dot = 8;
    int dotGap = 10;
    int titleGap = 1;
    qreal titleLineHeight = 1.3;
    qreal chevron = 15;
    ColorRef chevronColor = &AppColors::textMuted;

    static const AlertBanner& standard();
};

struct ViewAllRow {
    const Press* press = &Press::standard();
    qreal pressFactor = 0.99;
    qreal focusRadius = 10;
    qreal focusGap = -2;
    int paddingX = 16;
    int minHeight = 46;
    qreal chevron = 14;
    qreal chevronGap = 6;
    ColorRef color = &AppColors::accent;

    static const ViewAllRow& standard();
};

// The install-app offer's separator: a 1-pixel divider line when ruled, the standard hairline otherwise.
struct InstallAppRow {
    Hairline ruled{};
    const Hairline* plain = &Hairline::standard();

    static const InstallAppRow& standard();
};

struct AmbientGlow {
    int side = 520;
    ColorRef color = &AppColors::accent;
    qreal centreAlpha = 0.1;
    qreal edgeAlpha = 0;

    static const AmbientGlow& standard();
};

// The product mark's tint when the caller gives none.
struct BrandMark {
    ColorRef darkTint = QColor::fromRgba(0xFFD2B667);   // the brand gold
    ColorRef lightTint = &AppColors::accent;

    static const BrandMark& standard();
};

}  // namespace style
