#include "widgets/halo.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace {

// A scroll area's viewport hides what scrolls out of it: a halo must not paint past it. The
// area whose viewport `widget` is, or null.
const QAbstractScrollArea* areaOfViewport(const QWidget* widget) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    return area && area->viewport() == widget ? area : nullptr;
}

bool scrolls(const QScrollBar* bar) { return bar->maximum() > bar->minimum(); }

// A viewport the halo reaches past, and whether its content scrolls sideways, up and down.
struct Passed {
    QWidget* viewport = nullptr;
    bool across = false;
    bool along = false;
};

// The passed viewport's rect in `host`, grown by `margin` along each way its content does not
// scroll.
QRect boundsIn(const Passed& passed, QWidget* host, int margin) {
    const int sideways = passed.across ? 0 : margin;
    const int upright = passed.along ? 0 : margin;
    return QRect(passed.viewport->mapTo(host, QPoint()), passed.viewport->size())
        .adjusted(-sideways, -upright, sideways, upright);
}

}  // namespace

Halo::Halo(QWidget* target, Layer layer, qreal margin, Painter painter)
    : QWidget(target->parentWidget()), target_(target), layer_(layer), margin_(int(std::ceil(margin))),
      painter_(std::move(painter)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // The halo goes when its target goes, and leaves nothing painted behind.
    connect(target, &QObject::destroyed, this, [this] {
        hide();
        deleteLater();
    });
}

void Halo::setWanted(bool wanted) {
    if (wanted != wanted_) {
        wanted_ = wanted;
        watch();
    }
    follow();
}

void Halo::setMargin(qreal margin) {
    margin_ = int(std::ceil(margin));
    follow();
}

// While wanted, the halo watches the target and every ancestor: any of them moving, resizing,
// hiding or changing parent moves the target within the host, or changes the host.
void Halo::watch() {
    for (const QPointer<QWidget>& widget : std::as_const(watched_))
        if (widget) widget->removeEventFilter(this);
    watched_.clear();
    if (!wanted_) return;
    for (QWidget* widget = target_; widget; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        watched_ << widget;
    }
}

bool Halo::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        watch();
        follow();
        if (!isHidden()) restack();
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
    return QWidget::eventFilter(watched, event);
}

// The nearest ancestor whose rect holds the target's rect grown by the margin, else the window
// (or the scroll area's viewport) the target sits in. A viewport whose content does not scroll
// one way is passed when a host beyond it has room, and bounds the halo along the other way.
Halo::Place Halo::findHost() const {
    if (!target_ || target_->isWindow()) return {};
    const QRect reach = target_->rect().adjusted(-margin_, -margin_, margin_, margin_);
    QPoint at = target_->pos();   // the target's origin in `host`
    Passed passed;
    for (QWidget* host = target_->parentWidget(); host; at += host->pos(), host = host->parentWidget()) {
        const bool holds = host->rect().contains(reach.translated(at));
        const QAbstractScrollArea* area = areaOfViewport(host);
        if (passed.viewport) {
            if (holds) return {host, boundsIn(passed, host, margin_)};
            if (host->isWindow() || area) return {passed.viewport, {}};
            continue;
        }
        if (holds || host->isWindow()) return {host, {}};
        if (area) {
            passed = {host, scrolls(area->horizontalScrollBar()), scrolls(area->verticalScrollBar())};
            if (passed.across && passed.along) return {host, {}};
        }
    }
    return {passed.viewport, {}};
}

void Halo::follow() {
    const Place place = wanted_ ? findHost() : Place();
    QWidget* host = place.host;
    if (!host || !target_->isVisibleTo(host)) {
        if (!isHidden()) hide();
        return;
    }
    if (host != parentWidget()) setParent(host);   // which hides us: restacked below
    bounds_ = place.bounds;
    setGeometry(QRect(target_->mapTo(host, QPoint()), target_->size()).adjusted(-margin_, -margin_, margin_, margin_));
    if (isHidden()) {
        restack();
        show();
    }
    update();
}

// Stacks against the host's child that holds the target: just under it, or just over it so
// that later siblings (overlays among them) still cover the ring.
void Halo::restack() {
    QWidget* holder = target_;
    while (holder && holder->parentWidget() != parentWidget()) holder = holder->parentWidget();
    if (!holder) return;
    if (layer_ == Layer::below) {
        stackUnder(holder);
        return;
    }
    const QObjectList& siblings = parentWidget()->children();
    for (qsizetype i = siblings.indexOf(holder) + 1; i < siblings.size(); ++i) {
        auto* next = qobject_cast<QWidget*>(siblings[i]);
        if (next && next != this && !next->isWindow()) {
            stackUnder(next);
            return;
        }
    }
    raise();
}

void Halo::paintEvent(QPaintEvent*) {
    if (!target_ || !painter_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!bounds_.isNull()) painter.setClipRect(bounds_.translated(-pos()));
    painter_(painter, QRectF(margin_, margin_, target_->width(), target_->height()));
}
