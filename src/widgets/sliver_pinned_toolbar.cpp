#include "widgets/sliver_pinned_toolbar.h"

#include "widgets/focus_chain.h"

#include <QAbstractScrollArea>

SliverPinnedToolbar::SliverPinnedToolbar(QWidget* content, QAbstractScrollArea* area, QWidget* parent,
                                         const style::PaneToolbar& st)
    : QWidget(parent), st_(st), area_(area) {
    Q_ASSERT(area);
    area_->setParent(this);
    area_->show();
    setContent(content);
    // The band comes first in the Tab order, as it reads, then the view below.
    followInFocusChain(this, {content_.data(), area_.data()});
}

QAbstractScrollArea* SliverPinnedToolbar::area() const { return area_; }

void SliverPinnedToolbar::setContent(QWidget* content) {
    if (content == content_) return;
    delete content_.data();
    content_ = content;
    if (!content) return;
    content->setParent(this);
    content->show();
    // Given a parent, it went to the end of the window's Tab order; it belongs before the view.
    followInFocusChain(this, {content});
    place();
}

QSize SliverPinnedToolbar::sizeHint() const {
    const QSize below = area_ ? area_->sizeHint() : QSize(0, 0);
    const int width = std::max(below.width(), content_ ? content_->sizeHint().width() : 0);
    return {width, st_.height + below.height()};
}

QSize SliverPinnedToolbar::minimumSizeHint() const {
    const QSize below = area_ ? area_->minimumSizeHint() : QSize(0, 0);
    const int width = std::max(below.width(), content_ ? content_->minimumSizeHint().width() : 0);
    return {width, st_.height + below.height()};
}

void SliverPinnedToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// The band is exactly one toolbar high whatever the content asks for.
void SliverPinnedToolbar::place() {
    if (content_) content_->setGeometry(0, 0, width(), st_.height);
    if (area_) area_->setGeometry(0, st_.height, width(), std::max(0, height() - st_.height));
}
