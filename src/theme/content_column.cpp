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

// A column told so by its size policy reports its content's height even for a child without
// one of its own: a scroll area sizes it by that, where it would squeeze it to its minimum.
bool ContentColumn::hasHeightForWidth() const { return child_ && (child_->hasHeightForWidth() || QWidget::hasHeightForWidth()); }

int ContentColumn::heightForWidth(int width) const {
    if (!child_) return 0;
    return child_->hasHeightForWidth() ? child_->heightForWidth(childWidth(width)) : child_->sizeHint().height();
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
    // Its content's height at the area's width, however tall: the area scrolls instead.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    column->setSizePolicy(policy);
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    setClearWidget(scroll, column);
    return scroll;
}

QScrollArea* clearScroll(QWidget* body) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    setClearWidget(scroll, body);
    return scroll;
}

void setClearWidget(QScrollArea* scroll, QWidget* body) {
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(body);
    body->setAutoFillBackground(false);   // after: setWidget turns the fill on
}
