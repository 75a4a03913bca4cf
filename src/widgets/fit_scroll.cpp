#include "widgets/fit_scroll.h"

#include "theme/content_column.h"
#include "widgets/app_sheet.h"
#include "widgets/app_theme.h"
#include "widgets/modal_close_button.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int closeClearance = 4;   // between the close button and the top of the bar's track

// The column's height at `width`. Its minimum size is not asked: a layout takes that at the
// column's narrowest, where text wraps many times, and would scroll a column that fits.
int columnHeight(const QWidget* column, int width) {
    const int height = column->hasHeightForWidth() ? column->heightForWidth(width) : -1;
    return std::max(height >= 0 ? height : column->sizeHint().height(), column->minimumHeight());
}

}  // namespace

FitScroll::FitScroll(QWidget* column, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column is sized here, not by the scroll area, which would hold it to its minimum size.
    setWidgetResizable(false);
    // The sheet's surface shows through the viewport and the column.
    setClearWidget(this, column);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int FitScroll::heightForWidth(int width) const { return widget() ? columnHeight(widget(), width) : 0; }

QSize FitScroll::sizeHint() const { return widget() ? widget()->sizeHint() : QSize(); }

bool FitScroll::event(QEvent* event) {
    if (event->type() == QEvent::Show) layColumn();
    if (event->type() == QEvent::Move) clearClose();
    return QScrollArea::event(event);
}

// Rows added to the column after the sheet was sized change this area's hint, but the scroll
// area keeps that news to itself: pass it on, or the sheet stays at its first, emptier height.
bool FitScroll::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        layColumn();
    }
    return QScrollArea::eventFilter(watched, event);
}

// Also told when the viewport changes size, the bar coming or going.
void FitScroll::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layColumn();
}

void FitScroll::layColumn() {
    QWidget* column = widget();
    if (!column) return;
    // The room with no bar whatever the bar's policy is now (the scroll area's own measure of
    // it leaves the bar out while the policy keeps it on).
    const QSize full = contentsRect().size();
    const bool fits = columnHeight(column, full.width()) <= full.height();
    const Qt::ScrollBarPolicy policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn;
    if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
    const int width = std::max(0, full.width() - (fits ? 0 : verticalScrollBar()->sizeHint().width()));
    const QSize size(width, std::max(columnHeight(column, width), full.height()));
    if (column->size() != size) column->resize(size);
    clearClose();
}

void FitScroll::clearClose() {
    const AppSheet* sheet = nearestAncestor<AppSheet>(this);
    const QWidget* close = sheet ? sheet->closeButton() : nullptr;
    int top = 0;
    if (close && !close->isHidden()) {
        const QRect button(mapFrom(sheet, close->geometry().topLeft()), close->size());
        const int barLeft = width() - verticalScrollBar()->sizeHint().width();
        if (button.right() >= barLeft && button.left() < width() && button.bottom() >= 0)
            top = button.bottom() + 1 + closeClearance;
    }
    const QVariant insets = QVariant::fromValue(QMargins(0, top, 0, 0));
    if (verticalScrollBar()->property(AppTheme::scrollBarInsetsProperty) != insets) {
        verticalScrollBar()->setProperty(AppTheme::scrollBarInsetsProperty, insets);
        verticalScrollBar()->update();
    }
}
