#include "widgets/fit_scroll.h"

#include <QEvent>

#include <algorithm>

FitScroll::FitScroll(QWidget* column, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    setWidget(column);
    // setWidget turns the column's fill on; the sheet's surface shows through instead.
    column->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Rows added to the column after the sheet was sized change this area's hint, but the scroll
// area keeps that news to itself: pass it on, or the sheet stays at its first, emptier height.
bool FitScroll::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        fitBar();
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}

void FitScroll::resizeEvent(QResizeEvent* event) {
    fitBar();
    QScrollArea::resizeEvent(event);
}

// Once its scroll bar shows, the scroll area measures the column at the width the bar leaves:
// text wraps once more there, so the column never fits again and the bar stays, hiding the last
// line of a sheet sized to fit. Whether the column fits is judged at the full width instead.
void FitScroll::fitBar() {
    const QSize room = maximumViewportSize();
    const int floor = widget()->minimumHeight() > 0 ? widget()->minimumHeight() : widget()->minimumSizeHint().height();
    const bool fits = std::max(heightForWidth(room.width()), floor) <= room.height();
    const Qt::ScrollBarPolicy policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
}
