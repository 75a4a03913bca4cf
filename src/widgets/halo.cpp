#include "widgets/halo.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

Halo::Halo(QWidget* target, Layer layer, qreal margin, Painter painter)
    : QWidget(target->parentWidget()), target_(target), layer_(layer), margin_(int(std::ceil(margin))),
      painter_(std::move(painter)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    target->installEventFilter(this);
    // The halo lives beside its target; it goes when the target goes.
    connect(target, &QObject::destroyed, this, &QObject::deleteLater);
}

void Halo::setWanted(bool wanted) {
    wanted_ = wanted;
    follow();
}

void Halo::setMargin(qreal margin) {
    margin_ = int(std::ceil(margin));
    follow();
}

bool Halo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        switch (event->type()) {
        case QEvent::ParentChange:
            setParent(target_->parentWidget());
            follow();
            break;
        case QEvent::ZOrderChange:
            if (!isHidden()) restack();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Halo::follow() {
    if (!target_ || !parentWidget()) return;
    if (!wanted_ || !target_->isVisibleTo(parentWidget())) {
        if (!isHidden()) hide();
        return;
    }
    setGeometry(target_->geometry().adjusted(-margin_, -margin_, margin_, margin_));
    if (isHidden()) {
        restack();
        show();
    }
    update();
}

void Halo::restack() {
    if (layer_ == Layer::above) raise();
    else stackUnder(target_);
}

void Halo::paintEvent(QPaintEvent*) {
    if (!target_ || !painter_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter_(painter, QRectF(margin_, margin_, target_->width(), target_->height()));
}
