#pragma once

#include <QList>

class QWidget;

// Puts each of `views`, with everything inside it, right after `anchor` in the Tab order of
// their window, in the order given. A widget that joins a window late (given a parent after the
// window was built) lands at the end of its Tab order; this puts it where it is read. All must
// be in the anchor's window.
void followInFocusChain(QWidget* anchor, const QList<QWidget*>& views);
