/*
 * Keeps at most one child in a layout without margins. The layout must exist before the
 * constructor calls setChild.
 */
#include "theme/single_child_frame.h"

#include <QVBoxLayout>

SingleChildFrame::SingleChildFrame(QWidget* child, QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    setChild(child);
}

void SingleChildFrame::setChild(QWidget* child) {
    if (child == child_) return;
    // The QPointer is null if the child was already destroyed elsewhere, which prevents a double
    // delete.
    if (child_) delete child_.data();
    child_ = child;
    if (child) layout_->addWidget(child);
}
