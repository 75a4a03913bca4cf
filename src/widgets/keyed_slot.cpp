#include "widgets/keyed_slot.h"

#include "widgets/bare_layout.h"

#include <QApplication>

KeyedSlot::KeyedSlot(QWidget* parent) : QWidget(parent) { bareColumn(this); }

void KeyedSlot::replace(QWidget* next) {
    const bool hadFocus = view_ && view_->isAncestorOf(QApplication::focusWidget());
    if (view_) {
        delete layout()->replaceWidget(view_, next);
        view_->hide();
        view_->deleteLater();
    } else {
        layout()->addWidget(next);
    }
    view_ = next;
    // A layout shows a new child only on a later turn of the loop; the view is there at once.
    next->show();
    updateGeometry();
    if (!hadFocus) return;
    // A hidden or disabled control cannot hold focus: Qt would leave it nowhere.
    for (QWidget* child : next->findChildren<QWidget*>())
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(next) && child->isEnabled()) {
            child->setFocus(Qt::OtherFocusReason);
            return;
        }
}
