#pragma once

#include <QString>

class QWidget;

// The viewer's overlays that screen readers follow as they change: their name is what they
// say, and a screen reader hears of each new name.
namespace LiveRegion {

// Makes `widget` a live region (the alert role) named `name`.
void mark(QWidget* widget, const QString& name);
// Gives the region a new name and tells screen readers, when it changed.
void rename(QWidget* widget, const QString& name);

}  // namespace LiveRegion
