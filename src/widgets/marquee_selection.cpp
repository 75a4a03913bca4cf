#include "widgets/marquee_selection.h"

#include "theme/app_colors.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// The band over the child, blind to the mouse.
class MarqueeBand final : public QWidget {
public:
    explicit MarqueeBand(MarqueeSelection* owner) : QWidget(owner), owner_(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QRectF band = owner_->band();
        if (band.isEmpty()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::withAlpha(AppColors::accent(), MarqueeSelection::bandBorderAlpha), 1));
        p.setBrush(AppColors::withAlpha(AppColors::accent(), MarqueeSelection::bandFillAlpha));
        p.drawRoundedRect(band.adjusted(0.5, 0.5, -0.5, -0.5), MarqueeSelection::bandRadius, MarqueeSelection::bandRadius);
    }

private:
    MarqueeSelection* owner_;
};

// Left and top edges belong to a rectangle, right and bottom ones do not.
bool marqueeHolds(const QRect& rect, const QPointF& at) {
    return at.x() >= rect.left() && at.x() < rect.left() + rect.width() && at.y() >= rect.top() &&
           at.y() < rect.top() + rect.height();
}

// Touching edges do not count as overlapping.
bool marqueeOverlaps(const QRect& item, const QRectF& band) {
    return item.left() + item.width() > band.left() && band.right() > item.left() &&
           item.top() + item.height() > band.top() && band.bottom() > item.top();
}

}  // namespace

MarqueeSelection::MarqueeSelection(QWidget* child, Items items, Selection selection, Changed onChanged, QWidget* parent)
    : SingleChildFrame(child, parent),
      items_(std::move(items)),
      selection_(std::move(selection)),
      onChanged_(std::move(onChanged)),
      bandView_(new MarqueeBand(this)) {
    bandView_->setGeometry(rect());
    bandView_->raise();
    qApp->installEventFilter(this);
}

MarqueeSelection::~MarqueeSelection() { qApp->removeEventFilter(this); }

QRectF MarqueeSelection::band() const {
    if (!start_ || !dragging_) return {};
    return QRectF(*start_, current_).normalized();
}

void MarqueeSelection::resizeEvent(QResizeEvent* event) {
    SingleChildFrame::resizeEvent(event);
    bandView_->setGeometry(rect());
    bandView_->raise();
}

// A band whose list goes out of sight ends as a cancelled one.
void MarqueeSelection::hideEvent(QHideEvent* event) {
    SingleChildFrame::hideEvent(event);
    cancel();
}

QRect MarqueeSelection::windowRectOf(QWidget* view) const {
    if (!view || !view->isVisible() || view->window() != window()) return {};
    return QRect(view->mapTo(window(), QPoint(0, 0)), view->size());
}

bool MarqueeSelection::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // An event a child ignored travels on to its parents as a copy: seen once is enough.
    const bool again = type == lastType_ && mouse->globalPosition() == lastGlobal_ && lastReceiver_ &&
                       widget->isAncestorOf(lastReceiver_);
    lastType_ = type;
    lastGlobal_ = mouse->globalPosition();
    lastReceiver_ = widget;
    if (again) return false;
    // Carried from the receiver rather than from the screen, which rounds to whole pixels.
    const auto local = [&] {
        return widget->window() == window() ? widget->mapTo(window(), mouse->position()) - QPointF(mapTo(window(), QPoint(0, 0)))
                                            : mapFromGlobal(mouse->globalPosition());
    };
    if (type == QEvent::MouseButtonPress) {
        if (widget == this || isAncestorOf(widget)) pressed(*mouse, local());
    } else if (start_) {
        if (type == QEvent::MouseMove)
            moved(local());
        else if (mouse->button() == Qt::LeftButton)
            released();
    }
    return false;
}

void MarqueeSelection::pressed(const QMouseEvent& event, const QPointF& local) {
    // The mouse only, the left button alone; presses made up from touch are no mouse.
    if (event.source() != Qt::MouseEventNotSynthesized || event.buttons() != Qt::LeftButton) return;
    if (!rect().contains(local.toPoint())) return;
    const QPointF inWindow = QPointF(mapTo(window(), QPoint(0, 0))) + local;
    const QHash<QString, QWidget*> items = items_ ? items_() : QHash<QString, QWidget*>();
    for (QWidget* view : items)
        if (const QRect r = windowRectOf(view); r.isValid() && marqueeHolds(r, inWindow)) return;
    if (blockers_)
        for (QWidget* view : blockers_())
            if (const QRect r = windowRectOf(view); r.isValid() && marqueeHolds(r, inWindow)) return;
    const Qt::KeyboardModifiers adding = Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier;
    base_ = (event.modifiers() & adding) && selection_ ? selection_() : QSet<QString>();
    start_ = local;
    current_ = local;
    dragging_ = false;
}

void MarqueeSelection::moved(const QPointF& local) {
    current_ = local;
    if (!dragging_) {
        if (std::hypot(current_.x() - start_->x(), current_.y() - start_->y()) < dragThreshold) return;
        dragging_ = true;
    }
    const QRectF band = this->band().translated(QPointF(mapTo(window(), QPoint(0, 0))));
    QSet<QString> chosen = base_;
    const QHash<QString, QWidget*> items = items_ ? items_() : QHash<QString, QWidget*>();
    for (auto it = items.cbegin(); it != items.cend(); ++it)
        if (const QRect r = windowRectOf(it.value()); r.isValid() && marqueeOverlaps(r, band)) chosen.insert(it.key());
    if (onChanged_) onChanged_(chosen);
    bandView_->update();
}

void MarqueeSelection::released() {
    const bool click = !dragging_;
    start_.reset();
    dragging_ = false;
    bandView_->update();
    if (click && onEmptyClick_) onEmptyClick_();
}

void MarqueeSelection::cancel() {
    if (!start_) return;
    start_.reset();
    dragging_ = false;
    bandView_->update();
}
