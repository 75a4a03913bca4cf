/*
 * Places views line by line through one routine, layOut, which either only measures or also moves
 * them, so the reported height follows the same line breaks as the placement. New views, a resize
 * and a layout request run it with apply on, the size queries with apply off.
 */
#include "widgets/wrap_row.h"

#include <QResizeEvent>

#include <algorithm>

WrapRow::WrapRow(int spacing, QWidget* parent) : QWidget(parent), spacing_(spacing) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrapRow::setViews(const QList<QWidget*>& views) {
    // Out of sight at once: deletion waits for the event loop.
    for (QWidget* old : std::as_const(views_))
        if (!views.contains(old)) {
            old->hide();
            old->deleteLater();
        }
    views_ = views;
    for (QWidget* view : views_) {
        // setParent hides a widget, so show() has to come after it.
        view->setParent(this);
        view->show();
    }
    updateGeometry();
    layOut(width(), true);
}

// With a spacing of 8 and a width of 100, views 40, 50 and 30 wide break before the third: the
// second ends at 48 + 50 = 98, the third would start at 106. The test for x > 0 keeps a view wider
// than the row from leaving an empty line above it.
int WrapRow::layOut(int width, bool apply) const {
    int x = 0;
    int y = 0;
    int line = 0;
    for (QWidget* view : views_) {
        const QSize size = view->sizeHint();
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += line + spacing_;
            line = 0;
        }
        if (apply) view->setGeometry(x, y, std::min(size.width(), std::max(width, 1)), size.height());
        x += size.width() + spacing_;
        line = std::max(line, size.height());
    }
    return views_.isEmpty() ? 0 : y + line;
}

int WrapRow::heightForWidth(int width) const { return layOut(width, false); }

QSize WrapRow::sizeHint() const {
    int width = 0;
    for (QWidget* view : views_) width += view->sizeHint().width() + spacing_;
    // Drops the spacing counted after the last view; an empty row gives 0, not a negative width.
    return {std::max(0, width - spacing_), layOut(std::max(width, 1), false)};
}

QSize WrapRow::minimumSizeHint() const { return {0, 0}; }

bool WrapRow::event(QEvent* event) {
    // A view's new size hint reaches a widget without a layout only as this request.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        layOut(width(), true);
    }
    return QWidget::event(event);
}

void WrapRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut(event->size().width(), true);
}
