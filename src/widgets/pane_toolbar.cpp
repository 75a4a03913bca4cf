#include "widgets/pane_toolbar.h"

#include "widgets/focus_chain.h"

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

QList<QWidget*> alive(const QList<QPointer<QWidget>>& views) {
    QList<QWidget*> out;
    for (const QPointer<QWidget>& view : views)
        if (view) out << view.data();
    return out;
}

QList<QPointer<QWidget>> held(const QList<QWidget*>& views) {
    QList<QPointer<QWidget>> out;
    for (QWidget* view : views) out << QPointer<QWidget>(view);
    return out;
}

// Each view once, in its first place.
QList<QWidget*> distinct(const QList<QWidget*>& views, const QList<QWidget*>& taken = {}) {
    QList<QWidget*> out;
    for (QWidget* view : views)
        if (view && !out.contains(view) && !taken.contains(view)) out << view;
    return out;
}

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
    fill(distinct(leading), distinct(trailing, leading));
}

// Deleting the views moves the focus while the strip is going away, and tells of each view gone.
PaneToolbar::~PaneToolbar() {
    disconnect(focusWatch_);
    for (QWidget* view : alive(leading_) + alive(trailing_)) disconnect(view, nullptr, this, nullptr);
}

QList<QWidget*> PaneToolbar::leading() const { return alive(leading_); }

QList<QWidget*> PaneToolbar::trailing() const { return alive(trailing_); }

void PaneToolbar::setLeading(QList<QWidget*> views) {
    views = distinct(views);
    fill(views, distinct(alive(trailing_), views));
}

void PaneToolbar::setTrailing(QList<QWidget*> views) {
    views = distinct(views);
    fill(distinct(alive(leading_), views), views);
}

// Rebuilds both rows: each leading view followed by a gap, each trailing one preceded by one.
// The leading row's last item (its stretch) and the bar row's first (the strip) stay.
void PaneToolbar::fill(QList<QWidget*> leading, QList<QWidget*> trailing) {
    while (leadingRow_->count() > 1) delete leadingRow_->takeAt(0);
    while (row_->count() > 1) delete row_->takeAt(row_->count() - 1);
    for (QWidget* old : alive(leading_) + alive(trailing_)) {
        if (leading.contains(old) || trailing.contains(old)) continue;
        disconnect(old, nullptr, this, nullptr);
        delete old;
    }

    QWidget* strip = area_->widget();
    int at = 0;
    for (QWidget* view : std::as_const(leading)) {
        const bool joins = view->parentWidget() != strip;
        if (joins) view->setParent(strip);
        leadingRow_->insertWidget(at++, view, 0, Qt::AlignVCenter);
        leadingRow_->insertSpacing(at++, st_.gap);
        if (joins) view->show();
    }
    for (QWidget* view : std::as_const(trailing)) {
        const bool joins = view->parentWidget() != this;
        if (joins) view->setParent(this);
        // A view that could shrink would give way to the strip: it keeps its preferred width.
        view->setSizePolicy(QSizePolicy::Fixed, view->sizePolicy().verticalPolicy());
        row_->addSpacing(st_.gap);
        row_->addWidget(view, 0, Qt::AlignVCenter);
        if (joins) view->show();
    }
    for (QWidget* view : leading + trailing)
        connect(view, &QObject::destroyed, this, &PaneToolbar::dropGone,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));

    leading_ = held(leading);
    trailing_ = held(trailing);
    // Views given after the window was built would come last in its Tab order.
    followInFocusChain(this, leading + trailing);
    updateGeometry();
}

// A view deleted by its owner leaves its gap behind until the rows are built again.
void PaneToolbar::dropGone() { fill(alive(leading_), alive(trailing_)); }

QSize PaneToolbar::sizeHint() const { return {QWidget::sizeHint().width(), st_.height}; }

QSize PaneToolbar::minimumSizeHint() const { return {QWidget::minimumSizeHint().width(), st_.height}; }

void PaneToolbar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), st_.background.resolve());
    painter.fillRect(QRect(0, height() - st_.dividerWidth, width(), st_.dividerWidth), st_.divider.resolve());
}
