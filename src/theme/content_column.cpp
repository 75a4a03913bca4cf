#include "theme/content_column.h"

#include <QEvent>
#include <QScrollArea>

#include <cmath>

ContentColumn::ContentColumn(qreal maxWidth, QWidget* child, QWidget* parent) : QWidget(parent), maxWidth_(maxWidth) {
    setChild(child);
}

void ContentColumn::setChild(QWidget* child) {
    if (child == child_) return;
    if (child_) delete child_.data();
    child_ = child;
    if (child) {
        child->setParent(this);
        child->show();
    }
    followHeightForWidth();
    updateGeometry();
    place();
}

void ContentColumn::followHeightForWidth() {
    // A scroll area asks a widget without a layout for its height at a width only when its
    // size policy says so; otherwise it squeezes a short page's column below its natural height.
    QSizePolicy policy = sizePolicy();
    const bool wanted = hasHeightForWidth();
    if (policy.hasHeightForWidth() == wanted) return;
    policy.setHeightForWidth(wanted);
    setSizePolicy(policy);
}

void ContentColumn::setMaxWidth(qreal maxWidth) {
    maxWidth_ = maxWidth;
    updateGeometry();
    place();
}

int ContentColumn::childWidth(int available) const { return std::min(available, int(std::floor(maxWidth_))); }

QSize ContentColumn::sizeHint() const {
    if (!child_) return {0, 0};
    const QSize hint = child_->sizeHint();
    const int width = childWidth(hint.width());
    // Wrapped text is taller at the column's width than its one-line hint says: a layout that
    // sizes by hints alone would clip it.
    return {width, child_->hasHeightForWidth() ? child_->heightForWidth(width) : hint.height()};
}

QSize ContentColumn::minimumSizeHint() const {
    if (!child_) return {0, 0};
    const QSize hint = child_->minimumSizeHint();
    return {childWidth(hint.width()), hint.height()};
}

bool ContentColumn::hasHeightForWidth() const { return child_ && child_->hasHeightForWidth(); }

int ContentColumn::heightForWidth(int width) const {
    return child_ ? child_->heightForWidth(childWidth(width)) : 0;
}

void ContentColumn::resizeEvent(QResizeEvent*) { place(); }

bool ContentColumn::event(QEvent* event) {
    // The child's size hint changed: its height may have too, and so may ours in the layout
    // around us, which caches it.
    if (event->type() == QEvent::LayoutRequest) {
        followHeightForWidth();
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void ContentColumn::place() {
    if (!child_) return;
    const int w = childWidth(width());
    int h = height();
    if (!(child_->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag)) {
        const int natural = child_->hasHeightForWidth() ? child_->heightForWidth(w) : child_->sizeHint().height();
        h = std::min(h, std::max(natural, 0));
    }
    child_->setGeometry((width() - w) / 2, 0, w, h);
}

QScrollArea* scrollingColumn(qreal maxWidth, QWidget* child, QWidget* parent) {
    auto* column = new ContentColumn(maxWidth, child);
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(column);
    // After setWidget, which turns the widget's own fill on.
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    return scroll;
}

QScrollArea* clearScroll(QWidget* body) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(body);
    body->setAutoFillBackground(false);   // after: setWidget turns the fill on
    return scroll;
}
