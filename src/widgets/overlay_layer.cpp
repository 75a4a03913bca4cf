#include "widgets/overlay_layer.h"

#include "widgets/navigator.h"

#include <QChildEvent>
#include <QRegion>

namespace {

const char* const hitRectProperty = "overlayHitRect";

}  // namespace

OverlayLayer::OverlayLayer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void OverlayLayer::insert(QWidget* entry) {
    entry->setParent(this);
    entry->installEventFilter(this);
    entry->raise();
    entry->show();
    refreshMask();
}

bool OverlayLayer::remove(QWidget* entry) {
    if (!contains(entry)) return false;
    entry->removeEventFilter(this);
    entry->hide();
    entry->deleteLater();
    entry->setParent(nullptr);
    refreshMask();
    return true;
}

void OverlayLayer::setHitRect(QWidget* entry, const QRect& rect) {
    entry->setProperty(hitRectProperty, rect);
    if (auto* overlay = qobject_cast<OverlayLayer*>(entry->parentWidget())) overlay->refreshMask();
}

bool OverlayLayer::contains(const QWidget* entry) const { return entry && entry->parentWidget() == this; }

OverlayLayer* OverlayLayer::of(const QWidget* context) {
    for (auto* w = context; w; w = w->parentWidget()) {
        if (auto* overlay = qobject_cast<const OverlayLayer*>(w)) return const_cast<OverlayLayer*>(overlay);
        if (auto* navigator = qobject_cast<const Navigator*>(w)) return navigator->overlay();
    }
    return nullptr;
}

OverlayLayer* OverlayLayer::rootOf(const QWidget* context) {
    Navigator* root = Navigator::rootOf(context);
    return root ? root->overlay() : nullptr;
}

bool OverlayLayer::event(QEvent* event) {
    if (event->type() == QEvent::ChildRemoved) refreshMask();
    return QWidget::event(event);
}

bool OverlayLayer::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide: refreshMask(); break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayLayer::refreshMask() {
    QRegion cards;
    for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isHidden()) {
            const QRect hit = child->property(hitRectProperty).toRect();
            cards += hit.isValid() ? hit.translated(child->pos()) & child->geometry() : child->geometry();
        }
    // An empty mask would mean no mask at all: the layer would swallow every click.
    if (cards.isEmpty()) {
        hide();
        return;
    }
    setMask(cards);
    raise();
    show();
}
