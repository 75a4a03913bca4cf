#include "widgets/info_mark.h"

#include "widgets/info_host.h"

InfoMark::InfoMark(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    findHost();
}

InfoMark::~InfoMark() {
    if (host_) host_->detach(this);
}

void InfoMark::hostGone() { host_ = nullptr; }

QSize InfoMark::sizeHint() const { return host_ ? QSize(side, side) : QSize(0, 0); }

bool InfoMark::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) findHost();
    return QWidget::event(event);
}

void InfoMark::findHost() {
    InfoHost* host = nearestAncestor<InfoHost>(parentWidget());
    if (host == host_) {
        if (host_) host_->attach(this);
        return;
    }
    if (host_) host_->detach(this);
    host_ = host;
    updateGeometry();
    if (host_) host_->attach(this);
}
