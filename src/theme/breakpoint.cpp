/*
 * Sorts a width into a size class, taking the enclosing pane's width before the window's.
 */
#include "theme/breakpoint.h"

#include "theme/pane_scope.h"

#include <QWidget>

Breakpoint::Value Breakpoint::forWidth(qreal width) {
    if (width < mediumFrom) return compact;
    if (width < expandedFrom) return medium;
    return expanded;   // NaN fails both comparisons and lands here
}

Breakpoint::Value Breakpoint::of(QWidget* context) {
    if (const auto pane = PaneScope::widthOf(context)) return forWidth(*pane);
    // A null context becomes NaN here, which forWidth sorts as expanded.
    return forWidth(context ? qreal(context->window()->width()) : qQNaN());
}
