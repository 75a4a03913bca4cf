/*
 * Resolves the width a pane reports, pinned or its own, and emits widthChanged only when that
 * value differs. A widget that asks through widthOf is also subscribed, by unique connections, so
 * asking repeatedly adds no duplicates.
 */
#include "theme/pane_scope.h"

#include <QResizeEvent>

PaneScope::PaneScope(QWidget* child, QWidget* parent) : SingleChildFrame(child, parent) {}

qreal PaneScope::paneWidth() const { return pinned_ ? *pinned_ : qreal(width()); }

void PaneScope::setPaneWidth(std::optional<qreal> width) {
    const qreal before = paneWidth();
    pinned_ = width;
    announce(before);
}

void PaneScope::resizeEvent(QResizeEvent* event) {
    SingleChildFrame::resizeEvent(event);
    // A pinned width ignores resizes; comparing it with the old frame width would signal a false
    // change.
    if (!pinned_) announce(event->oldSize().width());
}

void PaneScope::announce(qreal before) {
    const qreal now = paneWidth();
    if (now != before) emit widthChanged(now);
}

std::optional<qreal> PaneScope::widthOf(QWidget* context) {
    PaneScope* pane = of(context);
    if (!pane) return std::nullopt;
    if (context != pane) {
        QObject::connect(pane, &PaneScope::widthChanged, context, qOverload<>(&QWidget::update), Qt::UniqueConnection);
        QObject::connect(pane, &PaneScope::widthChanged, context, &QWidget::updateGeometry, Qt::UniqueConnection);
    }
    return pane->paneWidth();
}
