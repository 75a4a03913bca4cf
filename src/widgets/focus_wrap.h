#pragma once

class QWidget;

// Tab and Backtab kept inside one part of the window. Qt's Tab chain runs through the whole
// window; these walk it but stop only inside the scope, wrapping at its ends.
namespace FocusWrap {

// Whether Tab may stop on `widget`: shown, enabled, taking focus by Tab and not handing it on.
bool isStop(const QWidget* widget);

// Moves the focus to the next (or, `next` false, the previous) stop inside `scope` from the
// focused widget, or from the scope's start when the focus lies outside it. Always true, as
// focusNextPrevChild answers: the key is spent either way.
bool moveWithin(QWidget* scope, bool next);

}  // namespace FocusWrap
