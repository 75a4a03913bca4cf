#include "widgets/sliver_pinned_toolbar.h"

#include <QAbstractScrollArea>

SliverPinnedToolbar::SliverPinnedToolbar(QWidget* content, QAbstractScrollArea* area, QWidget* parent,
                                         const style::PaneToolbar& st)
    : QWidget(parent), st_(st), area_(area) {
    Q_ASSERT(area);
    // The band comes first in the focus order, as it reads.
    setContent(content);
    area_->setParent(this);
    area_->show();
    place();
}

QAbstractScrollArea* SliverPinnedToolbar::area() const { return area_; }

void SliverPinnedToolbar::setContent(QWidget* content) {
    if (content == content_) return;
    delete content_.data();
    content_ = content;
    if (!content) return;
    content->setParent(this);
    content->show();
    // A widget given a parent goes to the end of the focus order; the view below follows the
    // band again, unless moving it would take the focus from it.
    if (area_ && area_->parentWidget() == this) {
        const QWidget* focused = focusWidget();
        if (!(focused && (focused == area_ || area_->isAncestorOf(focused)))) {
            area_->setParent(nullptr);
            area_->setParent(this);
            area_->show();
        }
    }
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
