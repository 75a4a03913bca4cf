/*
 * Lays a child widget over the frame's own rectangle, moved by half the extra size towards one
 * side. Hints and size policy are taken from the child, so a layout treats the frame much as it
 * would the child.
 */
#include "widgets/tap_target_inset.h"

#include <QEvent>

#include <cmath>

TapTargetInset::TapTargetInset(QWidget* child, qreal extra, Direction direction, QWidget* parent)
    : QWidget(parent), child_(child), extra_(extra), direction_(direction) {
    if (child) {
        child->setParent(this);
        setSizePolicy(child->sizePolicy());
    }
    place();
}

QPointF TapTargetInset::offset() const {
    const qreal half = extra_ / 2;
    switch (direction_) {
    case Direction::up: return {0, -half};
    case Direction::right: return {half, 0};
    case Direction::down: return {0, half};
    case Direction::left: return {-half, 0};
    }
    return {};
}

// What a layout would give the child: its hint within its own minimum and maximum.
QSize TapTargetInset::sizeHint() const {
    if (!child_) return {};
    return child_->sizeHint().expandedTo(child_->minimumSize()).boundedTo(child_->maximumSize());
}

QSize TapTargetInset::minimumSizeHint() const {
    if (!child_) return {};
    return child_->minimumSizeHint().expandedTo(child_->minimumSize()).boundedTo(child_->maximumSize());
}

void TapTargetInset::resizeEvent(QResizeEvent*) { place(); }

bool TapTargetInset::event(QEvent* event) {
    // The frame has no layout of its own, so a child's changed hint arrives as this event: it is
    // passed on upwards and the child placed again.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void TapTargetInset::place() {
    if (!child_) return;
    const QPointF shift = offset();
    // lround takes halves away from zero: an extra of 5 shifts by 3 pixels, whichever the
    // direction.
    child_->setGeometry(rect().translated(int(std::lround(shift.x())), int(std::lround(shift.y()))));
}
