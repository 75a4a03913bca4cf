#include "widgets/info_host.h"

#include "widgets/info_button.h"
#include "widgets/info_mark.h"

#include <QTimer>

InfoHost::InfoHost(const QString& title, const QString& body, QWidget* child, bool announced, QWidget* parent)
    : SingleChildFrame(child, parent), button_(new InfoButton(title, body, this)) {
    button_->setSemantics(announced);
    button_->hide();
}

InfoHost::~InfoHost() {
    // Our children go after this body: the mark must not call back into us.
    if (mark_) {
        for (QWidget* w = mark_; w && w != this; w = w->parentWidget()) w->removeEventFilter(this);
        mark_->hostGone();
    }
}

void InfoHost::attach(InfoMark* mark) {
    if (mark_ == mark) return placeButton();
    mark_ = mark;
    // Anything between us and the mark may move it.
    for (QWidget* w = mark; w && w != this; w = w->parentWidget()) w->installEventFilter(this);
    placeButton();
}

void InfoHost::detach(InfoMark* mark) {
    if (mark_ != mark) return;
    mark_ = nullptr;
    button_->hide();
}

void InfoHost::placeButton() {
    if (!mark_ || !mark_->isVisibleTo(this)) {
        button_->hide();
        return;
    }
    const QSize size = button_->sizeHint();
    const QPoint centre = mark_->mapTo(this, mark_->rect().center() + QPoint(1, 1));
    button_->setGeometry(QRect(centre - QPoint(size.width() / 2, size.height() / 2), size));
    button_->raise();
    button_->show();
}

bool InfoHost::event(QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, &InfoHost::placeButton);
    return SingleChildFrame::event(event);
}

bool InfoHost::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show ||
        event->type() == QEvent::Hide)
        placeButton();
    return SingleChildFrame::eventFilter(watched, event);
}
