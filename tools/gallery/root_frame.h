#pragma once

class AppState;
class QWidget;

// The main window's frame around its pages, outermost first: the palette binding following
// `state`'s theme choice (with `state` reachable through AppScope), the window frame with its
// title bar, and the root navigator whose first page is `firstPage`. Null pages are not taken.
QWidget* buildRootFrame(AppState& state, QWidget* firstPage);
