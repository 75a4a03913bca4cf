#include "widgets/focus_wrap.h"

#include <QApplication>
#include <QWidget>

namespace FocusWrap {

bool isStop(const QWidget* widget) {
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
           !widget->focusProxy();
}

bool moveWithin(QWidget* scope, bool next) {
    QWidget* current = QApplication::focusWidget();
    if (!current || !scope->isAncestorOf(current)) current = scope;
    QWidget* w = current;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != scope && scope->isAncestorOf(w) && isStop(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w && w != current);
    return true;
}

}  // namespace FocusWrap
