#pragma once

#include "theme/app_palette.h"

#include <QColor>

// The viewer's controls over the phone's picture keep one dark look in both palettes: the
// dark palette's tokens, read from it whatever the current palette is.
namespace on_device {

inline const AppPalette& palette() { return AppPalette::darkPalette(); }
inline QColor card() { return palette().surface1; }
inline QColor ground() { return palette().surface2; }
inline QColor line() { return palette().border; }
inline QColor text() { return palette().textPrimary; }
inline QColor muted() { return palette().textMuted; }
inline QColor gold() { return palette().gold; }
inline QColor accent() { return palette().accent; }
inline QColor danger() { return palette().error; }
inline QColor warning() { return palette().warning; }
// The fixed neutral of a handle while the stream connects.
inline QColor neutral() { return QColor(0xFF, 0xFF, 0xFF, 0xB3); }
// The navigation keys' glyphs: a light grey-green.
inline QColor glyph() { return QColor(0xC4, 0xCC, 0xC0); }

}  // namespace on_device
