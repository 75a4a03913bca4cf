#pragma once

#include <QString>

class QWidget;

// Views that screen readers follow as they change (the viewer's loader and problem card, the
// phones pane's loading and failure): their name is what they say, and a screen reader hears
// of each new name.
namespace LiveRegion {

// What a screen reader finds inside a region besides its name.
enum class Inside {
    children,   // its controls stay reachable (a card with buttons)
    nothing,    // its texts and placeholders are the name already: read once, not twice
};

// Makes `widget` a live region (the alert role) named `name`.
void mark(QWidget* widget, const QString& name, Inside inside = Inside::children);
// Gives the region a new name and tells screen readers, when it changed.
void rename(QWidget* widget, const QString& name);

}  // namespace LiveRegion
