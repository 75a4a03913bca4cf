#pragma once

#include "theme/app_palette.h"

class QWidget;

// The current palette, read by every view each time it paints. Nothing caches a colour
// across paints, so replacing the palette and repainting re-colours the whole window.
class AppColors {
public:
    AppColors() = delete;

    static const AppPalette& palette();
    // Makes `palette` current; false (and nothing changes) when it already is. Repainting the
    // window is the caller's business.
    static bool setPalette(const AppPalette& palette);

    static bool isDark() { return palette().dark; }

    static QColor bg() { return palette().bg; }
    static QColor surface1() { return palette().surface1; }
    static QColor surface2() { return palette().surface2; }
    static QColor surface3() { return palette().surface3; }
    static QColor navSurface() { return palette().navSurface; }
    static QColor divider() { return palette().divider; }
    static QColor border() { return palette().border; }
    static QColor accent() { return palette().accent; }
    static QColor accentBright() { return palette().accentBright; }
    static QColor accentDeep() { return palette().accentDeep; }
    static QColor accentSubtleSolid() { return palette().accentSubtleSolid; }
    static QColor accentTint() { return palette().accentTint; }
    static QColor onAccent() { return palette().onAccent; }
    static QColor gold() { return palette().gold; }
    static QColor textPrimary() { return palette().textPrimary; }
    static QColor textSecondary() { return palette().textSecondary; }
    static QColor textMuted() { return palette().textMuted; }
    static QColor textDisabled() { return palette().textDisabled; }
    static QColor online() { return palette().online; }
    static QColor warning() { return palette().warning; }
    static QColor error() { return palette().error; }
    static QColor offline() { return palette().offline; }
    static QColor maintenance() { return palette().maintenance; }
    static QColor track() { return palette().track; }
    static QColor trackStrong() { return palette().trackStrong; }
    static QColor scrim() { return palette().scrim; }
    static QColor shimmer() { return palette().shimmer; }
    static QColor edgeLit() { return palette().edgeLit; }
    static QColor edgeLitStrong() { return palette().edgeLitStrong; }
    static qreal shadowStrength() { return palette().shadowStrength; }
    static qreal glowStrength() { return palette().glowStrength; }

    // Soft grounds: the base colour with its alpha replaced.
    static QColor accentSoft();
    static QColor onlineSoft();
    static QColor warningSoft();
    static QColor offlineSoft();

    // The ground under `context`: the nearest enclosing PanelGround's colour, else bg. The
    // context repaints when that ground's colour changes.
    static QColor pageOf(QWidget* context);

    // Each channel, alpha included, moved towards opaque white (lift) or black (shade) by t.
    static QColor lift(const QColor& color, qreal t);
    static QColor shade(const QColor& color, qreal t);
    // The filled face of accent- and error-coloured controls: [lift(color, 0.1), color].
    static QLinearGradient fill(const QColor& color);
    static QLinearGradient sheen(const QColor& color, qreal t) { return palette().sheen(color, t); }
    static QLinearGradient litBorder(const QColor& base, const QColor& edge) {
        return palette().litBorder(base, edge);
    }

    static QColor withAlpha(const QColor& color, qreal alpha);
    // Each channel, alpha included, from `from` (t = 0) to `to` (t = 1).
    static QColor lerp(const QColor& from, const QColor& to, qreal t);
};
