#include "widgets/focus_handle.h"

FocusHandle::FocusHandle(QString debugLabel, QObject* parent) : QObject(parent), debugLabel_(std::move(debugLabel)) {}

void FocusHandle::attach(QWidget* target) { target_ = target; }

bool FocusHandle::requestFocus() {
    if (!target_ || !target_->isVisible()) return false;
    target_->setFocus(Qt::OtherFocusReason);
    return true;
}

bool FocusHandle::hasFocus() const {
    if (!target_) return false;
    const QWidget* focused = target_->window()->focusWidget();
    return focused && (focused == target_ || target_->isAncestorOf(focused));
}
