#include "widgets/pane_toolbar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

namespace {

// The strip has no scroll bar of its own (the bar is too slim for one): a mouse wheel turned
// over it scrolls it sideways, and the focus moving onto a hidden view brings it into sight
// (the toolbar watches the focus).
class SidewaysArea final : public QScrollArea {
public:
    explicit SidewaysArea(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setFocusPolicy(Qt::NoFocus);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return {0, widget() ? widget()->minimumSizeHint().height() : 0}; }

protected:
    void wheelEvent(QWheelEvent* event) override {
        const QPoint delta = event->angleDelta();
        const int steps = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        QScrollBar* bar = horizontalScrollBar();
        if (steps == 0 || bar->maximum() == 0) {
            event->ignore();
            return;
        }
        const QPoint pixels = event->pixelDelta();
        const int pixelSteps = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
        // A notch (120) moves the strip as far as it would scroll a list.
        const int move =
            pixelSteps != 0 ? pixelSteps : steps * bar->singleStep() * QApplication::wheelScrollLines() / 120;
        bar->setValue(bar->value() - move);
        event->accept();
    }
};

}  // namespace

PaneToolbar::PaneToolbar(QList<QWidget*> leading, QList<QWidget*> trailing, QWidget* parent,
                         const style::PaneToolbar& st)
    : QWidget(parent), st_(st), area_(new SidewaysArea(this)) {
    auto* strip = new QWidget;
    leadingRow_ = new QHBoxLayout(strip);
    leadingRow_->setContentsMargins(0, 0, 0, 0);
    leadingRow_->setSpacing(0);
    leadingRow_->addStretch(1);
    area_->setWidget(strip);
    strip->setAutoFillBackground(false);   // the scroll area filled it; the bar's ground shows through

    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(st.paddingX, 0, st.paddingX, st.dividerWidth);
    row_->setSpacing(0);
    row_->addWidget(area_, 1);

    setFixedHeight(st.height);
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && area_->widget()->isAncestorOf(now)) area_->ensureWidgetVisible(now, st_.gap, 0);
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setLeading(std::move(leading));
    setTrailing(std::move(trailing));
}

// Deleting the views moves the focus while the strip is going away.
PaneToolbar::~PaneToolbar() { disconnect(focusWatch_); }

void PaneToolbar::setLeading(QList<QWidget*> views) { fill(leadingRow_, leading_, std::move(views), true); }

void PaneToolbar::setTrailing(QList<QWidget*> views) { fill(row_, trailing_, std::move(views), false); }

// Rebuilds one group's row: each leading view followed by a gap, each trailing one preceded by
// one. The row's first item (the trailing row's strip) and last item (the leading row's
// stretch) stay.
void PaneToolbar::fill(QHBoxLayout* row, QList<QWidget*>& current, QList<QWidget*> views, bool leading) {
    for (QWidget* old : std::as_const(current))
        if (!views.contains(old)) delete old;
    while (row->count() > 1) {
        const int at = leading ? 0 : row->count() - 1;
        delete row->takeAt(at);
    }
    QWidget* owner = leading ? area_->widget() : this;
    int at = 0;
    for (QWidget* view : std::as_const(views)) {
        view->setParent(owner);
        if (leading) {
            row->insertWidget(at++, view, 0, Qt::AlignVCenter);
            row->insertSpacing(at++, st_.gap);
        } else {
            row->addSpacing(st_.gap);
            row->addWidget(view, 0, Qt::AlignVCenter);
        }
        view->show();
    }
    current = std::move(views);
    updateGeometry();
}

QSize PaneToolbar::sizeHint() const { return {QWidget::sizeHint().width(), st_.height}; }

QSize PaneToolbar::minimumSizeHint() const { return {QWidget::minimumSizeHint().width(), st_.height}; }

void PaneToolbar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), st_.background.resolve());
    painter.fillRect(QRect(0, height() - st_.dividerWidth, width(), st_.dividerWidth), st_.divider.resolve());
}
