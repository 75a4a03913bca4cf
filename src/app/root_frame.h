#pragma once

class AppState;
class Navigator;
class QWidget;

// The main window's content: the root navigator inside the wrappers every page stands in,
// outermost first: the palette binding following `state`'s theme choice (with `state`
// reachable below it through AppScope), the window frame, the update gate, the date-of-birth
// gate, the key layer's binding root and the window-wide selection. The program's root view
// and the screen gallery both build it here, so a page is pictured in the frame it runs in.
struct RootFrame {
    QWidget* frame = nullptr;          // the outermost wrapper; the caller owns it
    Navigator* navigator = nullptr;    // inside it; its first page is the one given
};

RootFrame buildRootFrame(AppState& state, QWidget* firstPage);
