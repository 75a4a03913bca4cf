#pragma once

#include <QColor>
#include <QLinearGradient>

// One complete set of colour tokens. Two constant palettes exist, dark and light; AppColors
// holds the current one. Gradients come back in object mode (top centre to bottom centre of
// whatever shape they fill), so one brush serves any box.
struct AppPalette {
    bool dark = true;
    QColor bg;
    QColor surface1;
    QColor surface2;
    QColor surface3;
    QColor navSurface;
    QColor divider;
    QColor border;
    QColor accent;
    QColor accentBright;
    QColor accentDeep;
    QColor accentSubtleSolid;
    QColor accentTint;
    QColor onAccent;
    QColor gold;
    QColor textPrimary;
    QColor textSecondary;
    QColor textMuted;
    QColor textDisabled;
    QColor online;
    QColor warning;
    QColor error;
    QColor offline;
    QColor maintenance;
    QColor track;
    QColor trackStrong;
    QColor scrim;
    QColor shimmer;
    QColor edgeLit;
    QColor edgeLitStrong;
    qreal shadowStrength = 1.0;
    qreal glowStrength = 1.0;

    static const AppPalette& darkPalette();
    static const AppPalette& lightPalette();

    // Surfaces catch light from above when the first surface is brighter than the ground
    // (the dark palette), and darken downwards otherwise.
    bool isRaised() const;

    // [lift(color, t), color] on a raised palette, else [shade(color, t), color].
    QLinearGradient sheen(const QColor& color, qreal t) const;

    // [edge over base, base]: a border ring lighter along its top edge.
    QLinearGradient litBorder(const QColor& base, const QColor& edge) const;

    // WCAG 2.x relative luminance of the red, green and blue channels; alpha is ignored.
    static qreal relativeLuminance(const QColor& color);

    bool operator==(const AppPalette&) const = default;
};
