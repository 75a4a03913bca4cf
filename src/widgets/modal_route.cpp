#include "widgets/modal_route.h"

#include "theme/reduced_motion.h"
#include "widgets/app_shortcuts.h"
#include "widgets/focus_wrap.h"
#include "widgets/navigator.h"
#include "widgets/side_panel.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <qcoro/qcorofuture.h>

namespace {

// Focus that lands outside the topmost route (a click that slipped through, a shortcut, a
// widget shown beneath) is pulled back into it.
void watchFocus() {
    static const bool watching = [] {
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
            if (!now) return;
            ModalRoute* top = ModalRoute::topOf(now);
            if (top && top != now && !top->isAncestorOf(now)) top->setFocus(Qt::OtherFocusReason);
        });
        return true;
    }();
    Q_UNUSED(watching);
}

// While a modal element is open the window's key bindings rest: its keys are its own.
void holdShortcuts() {
    static const bool holding = [] {
        AppShortcuts::addKeyHolder(qApp, [](const QWidget* receiver, const QKeyEvent*) { return ModalRoute::topOf(receiver) != nullptr; });
        return true;
    }();
    Q_UNUSED(holding);
}

// The navigator modal elements stack on: the window's outermost. A panel keeps its pages on a
// navigator of its own, so in a window without a navigator there is none.
Navigator* modalNavigator(const QWidget* context) {
    Navigator* root = Navigator::rootOf(context);
    return root && !ModalRoute::of(root) && !SidePanelPages::of(root) ? root : nullptr;
}

}  // namespace

// The area under the cards, for assistive technology: a button that presses the barrier.
// Pointer presses pass through it to the route, which tells the cards' own apart.
class ModalBarrier final : public QWidget {
    Q_OBJECT
public:
    explicit ModalBarrier(ModalRoute* route) : QWidget(route), route_(route) {}
    void press() {
        if (!route_->closing_) route_->pressedOutside(QPoint(-1, -1));
    }

private:
    ModalRoute* route_;
};

namespace {

class ModalBarrierAccessible final : public QAccessibleWidget {
public:
    explicit ModalBarrierAccessible(ModalBarrier* barrier) : QAccessibleWidget(barrier, QAccessible::Button) {}
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) static_cast<ModalBarrier*>(widget())->press();
    }
};

QAccessibleInterface* barrierFactory(const QString&, QObject* object) {
    if (auto* barrier = qobject_cast<ModalBarrier*>(object)) return new ModalBarrierAccessible(barrier);
    return nullptr;
}

}  // namespace

ModalRoute::ModalRoute(std::chrono::milliseconds duration, QEasingCurve curve)
    : barrierArea_(new ModalBarrier(this)), transition_(new QVariantAnimation(this)), curve_(std::move(curve)) {
    static const bool accessible = [] {
        QAccessible::installFactory(barrierFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    transition_->setStartValue(0.0);
    transition_->setEndValue(1.0);
    transition_->setDuration(int(duration.count()));
    connect(transition_, &QVariantAnimation::valueChanged, this, [this] {
        update();
        emit transitionChanged();
    });
    connect(transition_, &QVariantAnimation::finished, this, &ModalRoute::transitionEnded);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    result_.start();
    hide();
}

ModalRoute::~ModalRoute() { settle({}); }

QCoro::Task<QVariant> ModalRoute::open(QWidget* context, ModalRoute* route) {
    if (!context) {
        delete route;
        co_return QVariant();
    }
    QFuture<QVariant> result = route->result_.future();
    route->attach(context);
    co_return co_await result;
}

// Modal elements are pages of the window's root navigator, above everything pushed before
// them and under its overlay (the toast); a window without a navigator holds them itself.
void ModalRoute::attach(QWidget* context) {
    watchFocus();
    holdShortcuts();
    focusBefore_ = QApplication::focusWidget();
    if (Navigator* root = modalNavigator(context)) {
        root->push(this, Navigator::Transition::none, false);
    } else {
        QWidget* window = context->window();
        setParent(window);
        setGeometry(window->rect());
        window->installEventFilter(this);
        raise();
        show();
    }
    placeContent();
    setFocus(Qt::OtherFocusReason);
    startTransition(true);
}

void ModalRoute::close(const QVariant& result) {
    if (closing_) return;
    closing_ = true;
    emit transitionChanged();   // leaving from now on: a route that gave way to this one is back
    settle(result);
    if (hasFocus() || isAncestorOf(QApplication::focusWidget())) {
        if (ModalRoute* below = topOf(this)) below->pullFocus();
        else if (focusBefore_) focusBefore_->setFocus(Qt::OtherFocusReason);
        else clearFocus();
    }
    startTransition(false);
}

void ModalRoute::settle(const QVariant& result) {
    if (settled_) return;
    settled_ = true;
    result_.addResult(result);
    result_.finish();
}

void ModalRoute::pullFocus() {
    if (!isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

bool ModalRoute::isTop() const { return !closing_ && topOf(this) == this; }

qreal ModalRoute::shown() const { return curve_.valueForProgress(transition_->currentValue().toReal()); }

bool ModalRoute::isTransitioning() const { return transition_->state() == QAbstractAnimation::Running; }

ModalRoute* ModalRoute::of(const QWidget* context) {
    for (auto* w = const_cast<QWidget*>(context); w; w = w->parentWidget())
        if (auto* route = qobject_cast<ModalRoute*>(w)) return route;
    return nullptr;
}

ModalRoute* ModalRoute::topOf(const QWidget* context) {
    if (!context) return nullptr;
    if (Navigator* root = modalNavigator(context)) {
        // A page pushed above the modal elements has the keys.
        for (int i = root->depth() - 1; i >= 0; --i) {
            auto* route = qobject_cast<ModalRoute*>(root->pageAt(i));
            if (!route) return nullptr;
            if (!route->closing_) return route;
        }
        return nullptr;
    }
    const QObjectList& children = context->window()->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto* route = qobject_cast<ModalRoute*>(*it);
        if (route && !route->closing_ && !route->isHidden()) return route;
    }
    return nullptr;
}

void ModalRoute::setBarrierLabel(const QString& label) { barrierArea_->setAccessibleName(label); }

void ModalRoute::startTransition(bool in) {
    const bool animate = transition_->duration() > 0 && !ReducedMotion::enabled() && isVisible();
    if (!animate) {
        transition_->stop();
        transition_->setCurrentTime(in ? transition_->duration() : 0);
        transitionEnded();
        return;
    }
    const bool running = isTransitioning();
    if (!running) takeSnapshots();
    transition_->setDirection(in ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    if (!running) transition_->start();
}

void ModalRoute::transitionEnded() {
    snapshots_.clear();
    if (closing_) {
        hide();
        deleteLater();
        return;
    }
    setCardsVisible(true);
    placeContent();   // content that changed while the cards were hidden asked no one
    update();
    emit transitionChanged();
    if (above_) {
        yielding_ = false;   // a route that came in over this one meanwhile is seen to now
        followAbove();
    }
}

void ModalRoute::yieldTo(ModalRoute* above) {
    if (above_) disconnect(above_, nullptr, this, nullptr);
    above_ = above;
    connect(above, &ModalRoute::transitionChanged, this, &ModalRoute::followAbove);
    // By the time it says it is gone it is a route no more, so it is forgotten before anything
    // asks it what covers this one.
    connect(above, &QObject::destroyed, this, [this] {
        above_ = nullptr;
        followAbove();
    });
    followAbove();
}

qreal ModalRoute::covered() const { return above_ && !above_->isClosing() ? above_->shown() : 0.0; }

// The cards fade as pictures while the route above comes in, and are hidden once it is in;
// the moment it starts to leave they are back as they are, under it as it fades away.
void ModalRoute::followAbove() {
    if (isTransitioning()) return;   // this route's own entrance or exit draws its cards
    const qreal cover = covered();
    if (cover <= 0) {
        if (!yielding_) return;
        yielding_ = false;
        snapshots_.clear();
        setCardsVisible(true);
        placeContent();
    } else {
        if (!yielding_) {
            yielding_ = true;
            takeSnapshots();
        }
        if (cover >= 1 && !above_->isTransitioning()) snapshots_.clear();   // wholly covered: nothing to draw
    }
    update();
}

// Cards move in and out as pictures: their controls carry press effects of their own, and a
// fade over nested graphics effects draws them wrongly.
void ModalRoute::takeSnapshots() {
    snapshots_.clear();
    for (QWidget* card : cards()) {
        if (!card || card->isHidden()) continue;
        snapshots_ << qMakePair(QPointer<QWidget>(card), card->grab());
    }
    setCardsVisible(false);
}

void ModalRoute::setCardsVisible(bool visible) {
    for (QWidget* card : cards())
        if (card) card->setVisible(visible);
}

void ModalRoute::paintSnapshot(QPainter& painter, QWidget* card, const QPixmap& snapshot, qreal shown) {
    painter.setOpacity(shown);
    painter.drawPixmap(card->geometry().topLeft(), snapshot);
}

void ModalRoute::growFromCentre(QPainter& painter, const QRectF& box, qreal shown, qreal startScale) {
    const qreal scale = startScale + (1 - startScale) * shown;
    painter.setOpacity(shown);
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-box.center());
}

void ModalRoute::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal t = shown();
    if (barrier_) {
        QColor color = barrier_();
        color.setAlphaF(float(color.alphaF() * t));
        if (color.alpha() > 0) painter.fillRect(rect(), color);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal kept = t * (1 - covered());
    for (const auto& [card, snapshot] : std::as_const(snapshots_)) {
        if (!card) continue;
        painter.save();
        paintSnapshot(painter, card, snapshot, kept);
        painter.restore();
    }
}

void ModalRoute::pressedOutside(const QPoint&) {
    if (dismissible_) close();
}

void ModalRoute::escapePressed() {
    if (dismissible_) close();
}

// Presses that no child takes (a label, a header, padding) travel up to the route: only those
// beside every card are outside.
void ModalRoute::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (closing_) return;
    const QPoint position = event->position().toPoint();
    for (QWidget* card : cards())
        if (card && card->geometry().contains(position)) return;
    pressedOutside(position);
}

void ModalRoute::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (isTop()) escapePressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ModalRoute::event(QEvent* event) {
    // A card's content grew or shrank (an error line shown, a note added): fit the cards to it.
    if (event->type() == QEvent::LayoutRequest) placeContent();
    // Escape belongs to the topmost element before any window shortcut bound to it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && isTop()) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool ModalRoute::focusNextPrevChild(bool next) { return FocusWrap::moveWithin(this, next); }

void ModalRoute::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    barrierArea_->setGeometry(rect());
    placeContent();
}

bool ModalRoute::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

#include "modal_route.moc"
