#pragma once

#include <QtGlobal>

class QWidget;

// Width classes: screens adapt to the width they are given, not to the device.
class Breakpoint {
public:
    enum Value { compact, medium, expanded };

    static constexpr qreal mediumFrom = 900;
    static constexpr qreal expandedFrom = 1240;

    // Compact below 900, medium below 1240, expanded from there; a width that is not a number
    // counts as expanded.
    static Value forWidth(qreal width);
    // The class of the enclosing pane's width (PaneScope), else of the window's width.
    static Value of(QWidget* context);
};
