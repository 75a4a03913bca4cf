/*
 * Turns mouse input on a wrapped row into a sideways drag, a long-press menu or a plain tap that
 * the row handles itself. An event filter on the row and its child widgets feeds one shared press
 * state: a press arms a timer, travel past the slop either starts a drag or gives the press up,
 * and the release of a drag decides which action runs. The row is moved across this widget, which
 * paints a tinted side in the strip left uncovered.
 */
#include "billing/swipe_row.h"

#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "theme/reduced_motion.h"
#include "util/clock.h"
#include "widgets/app_menu.h"
#include "widgets/haptics.h"
#include "widgets/press_scale.h"
#include "widgets/right_click.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// Travel a press may make and still be a tap: the row's own press control gives up at the same
// distance, so a drag never also taps.
constexpr qreal swipeDragSlop = PressScale::touchSlop;
constexpr qreal swipeSidePadding = 16;
constexpr qreal swipeIconGap = 8;

}  // namespace

SwipeRow::SwipeRow(QWidget* row, SwipeAction start, std::optional<SwipeAction> end, QList<SwipeAction> extra,
                   QWidget* parent)
    : QWidget(parent), row_(row), start_(std::move(start)), end_(std::move(end)), extra_(std::move(extra)),
      spring_(new QVariantAnimation(this)) {
    setFocusPolicy(Qt::NoFocus);
    row_->setParent(this);
    // Mouse events go to the innermost widget, so a filter on the row alone would miss presses on
    // its children.
    watch(row_);
    spring_->setDuration(int(springDuration.count()));
    spring_->setEasingCurve(QEasingCurve::OutCubic);
    connect(spring_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setOffset(value.toReal()); });
    RightClick::attach(this, [this](const QPoint& global) { openMenu(global); });
}

SwipeRow::~SwipeRow() = default;

void SwipeRow::setActions(SwipeAction start, std::optional<SwipeAction> end, QList<SwipeAction> extra) {
    start_ = std::move(start);
    end_ = std::move(end);
    extra_ = std::move(extra);
    if (offset_ < 0 && !end_) setOffset(0);
}

QSize SwipeRow::sizeHint() const { return row_ ? row_->sizeHint() : QSize(); }
QSize SwipeRow::minimumSizeHint() const { return row_ ? row_->minimumSizeHint() : QSize(); }

// Walks the whole widget subtree. Qt keeps one registration per filter object, so watching the
// same widget twice does not deliver its events twice.
void SwipeRow::watch(QObject* object) {
    object->installEventFilter(this);
    for (QObject* child : object->children())
        if (child->isWidgetType()) watch(child);
}

void SwipeRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps the current offset, so a resize during a drag or spring does not snap the row back to
    // the left edge.
    if (row_) row_->setGeometry(QRect(QPoint(int(std::lround(offset_)), 0), size()));
}

void SwipeRow::setOffset(qreal offset) {
    offset_ = offset;
    if (row_) row_->move(int(std::lround(offset_)), 0);
    update();
}

void SwipeRow::springBack() {
    spring_->stop();
    // With nothing to travel, or with motion reduced, the row is placed at 0 directly instead of
    // running the animation.
    if (ReducedMotion::enabled() || offset_ == 0) {
        setOffset(0);
        return;
    }
    spring_->setStartValue(offset_);
    spring_->setEndValue(0.0);
    spring_->start();
}

bool SwipeRow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        // Widgets added to the row later must be watched too, or presses on them could not start a
        // drag.
        if (child->isWidgetType()) watch(child);
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        // A spring still running would overwrite the offset that a new drag sets.
        spring_->stop();
        tracking_ = true;
        dragging_ = false;
        pressGlobal_ = mouse->globalPosition();
        pressed_ = qobject_cast<QWidget*>(watched);
        longPress_.reset(Clock::current().createTimer());
        longPress_->setSingleShot(true);
        connect(longPress_.get(), &ClockTimer::timeout, this, [this] {
            // The timer is emitting at this moment, so it is handed to the event loop for deletion
            // instead of being destroyed inside its own signal.
            longPress_.release()->deleteLater();
            if (!tracking_ || dragging_) return;
            // Cleared before the made-up move below, which passes through this same filter and
            // would otherwise count as travel and start a drag.
            tracking_ = false;
            // The row's own press ends here: a long press is no tap.
            if (QWidget* target = pressed_) {
                // A point one row width plus the slop to the right of the press, far enough for
                // the pressed control to give up its tap.
                const QPointF away = target->mapFromGlobal(pressGlobal_) + QPointF(width() + swipeDragSlop, 0);
                QMouseEvent cancel(QEvent::MouseMove, away, target->mapToGlobal(away), Qt::NoButton, Qt::LeftButton,
                                   Qt::NoModifier);
                QCoreApplication::sendEvent(target, &cancel);
            }
            Haptics::impact(HapticImpact::medium);
            openMenu(pressGlobal_.toPoint());
        });
        longPress_->start(longPressDelay);
        break;
    }
    case QEvent::MouseMove: {
        if (!tracking_) break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Measured in global coordinates, because the watched widget moves with the drag and its
        // local ones would shift under the pointer.
        const QPointF travel = mouse->globalPosition() - pressGlobal_;
        if (!dragging_) {
            // Travel of exactly the slop is still a tap. Beyond it the direction is settled once,
            // and a tie counts as sideways: equal x and y travel drags the row.
            if (std::hypot(travel.x(), travel.y()) <= swipeDragSlop) break;
            longPress_.reset();
            // Mostly upwards or downwards: the list scrolls, the row stays.
            if (std::abs(travel.x()) < std::abs(travel.y())) {
                tracking_ = false;
                break;
            }
            dragging_ = true;
        }
        const qreal limit = width();
        // Without an end action the lower bound is 0, so a 40 pixel drag to the left leaves the
        // row in place; with one it gives -40.
        const qreal next = std::clamp(travel.x(), end_ ? -limit : 0.0, limit);
        setOffset(next);
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        longPress_.reset();
        const bool wasDragging = dragging_;
        // The press state is cleared before release(), so an action run from there finds no drag
        // in progress.
        tracking_ = false;
        dragging_ = false;
        if (wasDragging) release();
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void SwipeRow::release() {
    // On a row 400 wide the mark is 120: an offset of 130 runs the start action, 100 runs nothing,
    // and -130 runs the end action if there is one.
    const qreal reach = width() * runFraction;
    std::function<void()> action;   // the action may replace or delete us
    if (offset_ > reach) action = start_.onTap;   // only past the mark: exactly on it runs nothing
    else if (end_ && offset_ < -reach) action = end_->onTap;
    // Comes before the action, since no member may be touched once the action has run.
    springBack();
    if (action) action();
}

void SwipeRow::openMenu(const QPoint& globalPosition) {
    QList<SwipeAction> actions = extra_;
    // The position in this list is the value each menu entry returns. With two extras and an end
    // action, start is 2 and end is 3.
    actions << start_;
    if (end_) actions << *end_;
    QList<AppMenuEntry> entries;
    for (int i = 0; i < actions.size(); ++i) {
        const SwipeAction& action = actions[i];
        // An action carries no destructive flag; having the error colour is what marks it as one.
        const bool destructive = action.color == ColorRef(&AppColors::error);
        entries << (destructive ? AppMenuEntry::destructiveAction(action.label, i, action.icon)
                                : AppMenuEntry::action(action.label, i, action.icon));
    }
    const QPointF at = window() ? QPointF(window()->mapFromGlobal(globalPosition)) : QPointF();
    // The list is captured by value, so a setActions() call while the menu is open cannot shift
    // what the chosen index means.
    life_.start(showAppMenu(this, at, entries), QStringLiteral("swipe row"), [actions](const QVariant& chosen) {
        if (!chosen.isValid()) return;
        const int index = chosen.toInt();
        if (index < 0 || index >= actions.size()) return;
        const std::function<void()> run = actions[index].onTap;   // the action may replace or delete us
        if (run) run();
    });
}

void SwipeRow::keyPressEvent(QKeyEvent* event) {
    // This widget takes no focus, so these keys arrive when a focused child leaves them unhandled.
    // There is no pointer position to use, hence the centre.
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        openMenu(mapToGlobal(rect().center()));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SwipeRow::paintSide(QPainter& painter, const SwipeAction& action, const QRectF& area, bool start) const {
    const QColor color = action.color.resolve();
    painter.fillRect(area, AppColors::withAlpha(color, tintAlpha));
    const AppTextStyle style = AppText::labelStrong();
    const qreal textWidth = style.advance(action.label);
    const qreal contentWidth = (action.icon ? iconSize + swipeIconGap : 0) + textWidth;
    // Content sits against the outer edge. With a 60 wide label and an icon it measures 17 + 8 +
    // 60 = 85, so on a 400 wide row it starts at 16, or at 400 - 16 - 85 = 299 on the end side.
    qreal x = start ? swipeSidePadding : width() - swipeSidePadding - contentWidth;
    if (action.icon) {
        IconPainter::paint(painter, *action.icon, QRectF(x, (height() - iconSize) / 2, iconSize, iconSize), color);
        x += iconSize + swipeIconGap;
    }
    AppTextStyle tinted = style;
    tinted.color = color;
    tinted.drawLine(painter, QRectF(x, 0, textWidth + 1, height()), action.label);
}

void SwipeRow::paintEvent(QPaintEvent*) {
    if (offset_ == 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The side is laid out for the full width and clipped to the uncovered strip, so its label
    // stays still while the row slides off it. At width 400, offset 50 shows 0 to 50 and -50 shows
    // 350 to 400.
    painter.setClipRect(offset_ > 0 ? QRectF(0, 0, offset_, height()) : QRectF(width() + offset_, 0, -offset_, height()));
    if (offset_ > 0) paintSide(painter, start_, rect(), true);
    else if (end_) paintSide(painter, *end_, rect(), false);
}
