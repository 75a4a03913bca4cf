#include "widgets/hover_ring.h"

#include "theme/app_colors.h"
#include "theme/curves.h"
#include "theme/icon_painter.h"
#include "theme/reduced_motion.h"
#include "theme/shadows.h"
#include "util/build_phase.h"
#include "util/clock.h"
#include "widgets/navigator.h"
#include "widgets/overlay_layer.h"
#include "widgets/tween.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>
#include <QScrollBar>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

QPointer<HoverRing>& openRingSlot() {
    static QPointer<HoverRing> ring;
    return ring;
}

// The buttons look the same in both palettes.
const QColor ringFill = QColor::fromRgba(0xFF212A16);
const QColor ringIcon = QColor::fromRgba(0xFFF4F1E8);
constexpr qreal ringFillAlpha = 0.95;
constexpr int ringBorderHovered = 0x8C;
constexpr int ringBorderPlain = 0x47;
const BoxShadow buttonShadow{QColor(0, 0, 0, 0x80), QPointF(0, 3), 10, 0};
constexpr qreal haloSpare = 10;
constexpr qreal springSeconds = 1.0;   // the spring has settled well within this
constexpr qreal shadeAlpha = 0.45;
constexpr qreal blurSigma = 6;         // logical pixels
constexpr int tipGap = 4;

// A copy shrunk by k (an area average) and regrown smoothly (a tent) is blurred with a sigma of
// about k / 2, so the factor follows the sigma in device pixels.
QImage blurredCopy(const QImage& source) {
    if (source.isNull()) return {};
    const qreal shrink = std::max(2.0, 2 * blurSigma * source.devicePixelRatio());
    const QSize small(std::max(1, int(source.width() / shrink)), std::max(1, int(source.height() / shrink)));
    QImage out = source.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(source.devicePixelRatio());
    return out;
}

}  // namespace

// The lifted picture, its halo and caption, drawn over the window and blind to the mouse; the
// buttons sit in the overlay layer above it.
class HoverRingLayer final : public QWidget {
public:
    HoverRingLayer(HoverRing* ring, QWidget* parent) : QWidget(parent), ring_(ring) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(parent->rect());
    }

    QRectF area;      // the lifted size round the centre, in our coordinates
    QSizeF size;      // the anchor's size
    qreal radius = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!ring_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal pop = ring_->pop_;
        const qreal pc = std::clamp(pop, 0.0, 1.0);
        const int count = int(ring_->shown_.size());
        const qreal total = qreal(HoverRing::fanDuration(count).count());
        const qreal h = Curves::easeOut().valueForProgress(std::clamp(ring_->fan_ * total / qreal(HoverRing::haloTime.count()), 0.0, 1.0));
        const QPointF centre = area.center();
        const qreal scale = 1 + HoverRing::lift * pop;
        const QRectF box(centre - QPointF(size.width() / 2, size.height() / 2), size);

        p.save();
        p.translate(centre);
        p.scale(scale, scale);
        p.translate(-centre);
        if (pc > 0) {
            // One colour and offset for every frame, so the blurred shadow is made once.
            p.save();
            p.setOpacity(pc);
            p.translate(0, 22 * pc);
            Shadows::paint(p, {BoxShadow{QColor::fromRgbF(0, 0, 0, shadeAlpha), QPointF(), 34, -2}}, box,
                           HoverRing::cornerRadius);
            p.restore();
        }
        if (ring_->picture_) ring_->picture_(p, box);
        if (h > 0) {
            QPainterPath clip;
            clip.addRoundedRect(box, HoverRing::cornerRadius, HoverRing::cornerRadius);
            p.setClipPath(clip);
            p.fillRect(box, QColor::fromRgbF(0, 0, 0, shadeAlpha * h));
            const qreal halo = radius / (1 + HoverRing::lift);
            QPainterPath disc;
            disc.addEllipse(centre, halo, halo);
            p.setClipPath(disc, Qt::IntersectClip);
            if (!ring_->blurred_.isNull()) {
                p.setOpacity(h);
                p.drawImage(box, ring_->blurred_);
                p.setOpacity(1);
            }
            // The blurred copy is as bright as the picture was: darken it as the box is.
            p.fillRect(box, QColor::fromRgbF(0, 0, 0, shadeAlpha * h));
            QRadialGradient shade(centre, halo);
            shade.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.35 * h));
            shade.setColorAt(0.7, QColor::fromRgbF(0, 0, 0, 0.2 * h));
            shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
            p.fillRect(box, shade);
        }
        p.restore();

        if (ring_->label_) {
            const QRectF caption(centre.x() - size.width() / 2, centre.y() + size.height() / 2 * scale + HoverRing::captionGap,
                                 size.width(), 40);
            ring_->label_(p, caption);
        }

        // The buttons' shadows, which their own small widgets would clip.
        for (const auto& button : ring_->buttons_) {
            if (!button || !button->isVisible() || !button->parentWidget()) continue;
            const qreal side = button->width();
            const qreal scale = std::max(0.0, button->travelScale()) * button->currentScale();
            if (side <= 0 || scale <= 0) continue;
            // The overlay is our sibling: carried through the window.
            const QPointF middle = QPointF(mapFrom(window(), button->mapTo(window(), QPoint(0, 0)))) +
                                   QPointF(side / 2, button->height() / 2.0);
            p.save();
            p.setOpacity(button->travelOpacity() * button->currentOpacity());
            p.translate(middle);
            p.scale(scale, scale);
            Shadows::paint(p, {buttonShadow}, QRectF(-side / 2, -side / 2, side, side), side / 2);
            p.restore();
        }
    }

private:
    QPointer<HoverRing> ring_;
};

// ---- RingButton

RingButton::RingButton(RingAction action, QWidget* parent)
    : PressScale(pressFactor, parent),
      tint_(new Tween(0, tintTime, Curves::linear(), this)),
      tipTimer_(Clock::current().createTimer(this)) {
    setHoverFill(false);
    setFocusRadius(HoverRing::startButtonSize / 2);
    tipTimer_->setSingleShot(true);
    connect(tipTimer_, &ClockTimer::timeout, this, &RingButton::showTip);
    connect(tint_, &Tween::changed, this, qOverload<>(&QWidget::update));
    connect(this, &PressScale::pressStateChanged, this, [this] { tint_->animateTo(pressState().hovered ? 1 : 0, isVisible()); });
    setAction(std::move(action));
}

void RingButton::setAction(RingAction action) {
    action_ = std::move(action);
    setSemanticLabel(action_.label);
    setToolTip(action_.label);
    setAccessibleName(action_.label);
    setDimmed(!action_.onPressed);
    update();
}

qreal RingButton::tint() const { return tint_->value(); }

void RingButton::enterEvent(QEnterEvent* event) {
    PressScale::enterEvent(event);
    tipTimer_->start(tipDelay);
}

void RingButton::leaveEvent(QEvent* event) {
    PressScale::leaveEvent(event);
    tipTimer_->stop();
    QToolTip::hideText();
}

void RingButton::mousePressEvent(QMouseEvent* event) {
    tipTimer_->stop();
    QToolTip::hideText();
    PressScale::mousePressEvent(event);
}

// The ring's tips come sooner than the application's: its own timer shows them.
bool RingButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        event->accept();
        return true;
    }
    return PressScale::event(event);
}

void RingButton::showTip() {
    if (action_.label.isEmpty() || !isVisible()) return;
    QToolTip::showText(mapToGlobal(QPoint(width() / 2, height() + tipGap)), action_.label, this, rect());
}

void RingButton::setTravel(qreal opacity, qreal scale) {
    if (opacity == opacity_ && scale == scale_) return;
    opacity_ = opacity;
    scale_ = scale;
    QWidget::update();
}

QSize RingButton::faceSizeHint() const { return size().isEmpty() ? QSize(36, 36) : size(); }

void RingButton::paintFace(QPainter& p, const QRectF& face) {
    const qreal side = std::min(face.width(), face.height());
    const QPointF centre = face.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(p.opacity() * opacity_);
    p.translate(centre);
    p.scale(std::max(0.0, scale_), std::max(0.0, scale_));
    p.translate(-centre);
    const qreal tint = tint_->value();
    QColor fill = AppColors::lerp(ringFill, Qt::white, 0.1 * tint);
    fill.setAlphaF(float(ringFillAlpha));
    const QRectF disc(centre.x() - side / 2 + 0.5, centre.y() - side / 2 + 0.5, side - 1, side - 1);
    const int border = int(std::lround(ringBorderPlain + (ringBorderHovered - ringBorderPlain) * tint));
    p.setPen(QPen(QColor(255, 255, 255, border), 1));
    p.setBrush(fill);
    p.drawEllipse(disc);
    if (action_.icon) {
        const qreal icon = side / 2;
        IconPainter::paint(p, *action_.icon, QRectF(centre.x() - icon / 2, centre.y() - icon / 2, icon, icon), ringIcon);
    }
    p.restore();
}

// ---- HoverRingAnchor

HoverRingAnchor::HoverRingAnchor(QWidget* child, QWidget* parent) : SingleChildFrame(child, parent) {}

// ---- HoverRing

HoverRing::HoverRing(QWidget* child, Painter picture, Painter label, ActionsProvider actions, QWidget* parent)
    : SingleChildFrame(child, parent),
      picture_(std::move(picture)),
      label_(std::move(label)),
      actions_(std::move(actions)),
      showTimer_(Clock::current().createTimer(this)),
      hideTimer_(Clock::current().createTimer(this)),
      popAnimation_(new QVariantAnimation(this)),
      fanAnimation_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_Hover);
    showTimer_->setSingleShot(true);
    hideTimer_->setSingleShot(true);
    connect(showTimer_, &ClockTimer::timeout, this, &HoverRing::showRing);
    connect(hideTimer_, &ClockTimer::timeout, this, &HoverRing::hideRing);
    connect(popAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        pop_ = popSpring_ ? popFrom_ + (1 - popFrom_) * springAt(value.toReal() * springSeconds) : value.toReal();
        tick();
    });
    connect(popAnimation_, &QVariantAnimation::finished, this, [this] {
        if (popSpring_) pop_ = 1;
        tick();
    });
    fanAnimation_->setEasingCurve(QEasingCurve::Linear);
    connect(fanAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        fan_ = value.toReal();
        tick();
    });
    connect(fanAnimation_, &QVariantAnimation::finished, this, [this] {
        // Folded back and not reopened meanwhile: the overlay goes.
        if (!open_ && fan_ <= 0) hideOverlay();
    });
}

HoverRing::~HoverRing() {
    if (openRingSlot() == this) openRingSlot() = nullptr;
    popAnimation_->stop();
    fanAnimation_->stop();
    hideOverlay();
    if (filtering_) qApp->removeEventFilter(this);
}

std::pair<qreal, qreal> HoverRing::dial(int count, qreal width) {
    const qreal s = std::sin(std::numbers::pi / std::max(count, 2));
    const qreal button = std::clamp((s * width - 12 * s - 2) / (s + 1), 20.0, 36.0);
    const qreal rMin = (button / 2 + 1) / s;
    const qreal rMax = width / 2 - button / 2 - 6;
    const qreal radius = std::clamp(0.35 * width, std::min(rMin, rMax), rMax);
    return {button, radius};
}

QList<QPointF> HoverRing::spots(int count, qreal radius) {
    QList<QPointF> out;
    for (int i = 0; i < count; ++i) {
        const qreal a = 2 * std::numbers::pi * i / count;
        out.append(QPointF(radius * std::sin(a), -radius * std::cos(a)));
    }
    return out;
}

std::chrono::milliseconds HoverRing::fanDuration(int count) { return fanBase + fanStep * std::max(0, count - 1); }

qreal HoverRing::buttonProgress(int index, int count, qreal fan) {
    const qreal total = qreal(fanDuration(count).count());
    const qreal begin = index * qreal(fanStep.count()) / total;
    const qreal end = std::min(1.0, (index * qreal(fanStep.count()) + qreal(fanBase.count())) / total);
    if (end <= begin) return fan >= end ? 1.0 : 0.0;
    return std::clamp((fan - begin) / (end - begin), 0.0, 1.0);
}

qreal HoverRing::springAt(qreal t) {
    const qreal w0 = std::sqrt(springStiffness / springMass);
    const qreal zeta = springDamping / (2 * std::sqrt(springStiffness * springMass));
    const qreal wd = w0 * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * w0 * t) * (std::cos(wd * t) + zeta * w0 / wd * std::sin(wd * t));
}

HoverRing* HoverRing::openRing() { return openRingSlot(); }

HoverRingAnchor* HoverRing::anchor() const { return findChild<HoverRingAnchor*>(); }

QList<RingButton*> HoverRing::buttons() const {
    QList<RingButton*> out;
    for (const auto& button : buttons_)
        if (button) out.append(button);
    return out;
}

QRect HoverRing::ringArea() const {
    if (!layer_) return {};
    return QRect(layer_->mapTo(window(), layer_->area.topLeft().toPoint()), layer_->area.size().toSize());
}

bool HoverRing::inViewTree() const { return isVisible() && window() && Navigator::rootOf(this); }

void HoverRing::showEvent(QShowEvent* event) {
    SingleChildFrame::showEvent(event);
    watchScroll();
}

void HoverRing::hideEvent(QHideEvent* event) {
    SingleChildFrame::hideEvent(event);
    closeNow();
}

// The ring closes as soon as the list it sits in scrolls.
void HoverRing::watchScroll() {
    QAbstractScrollArea* area = nullptr;
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QAbstractScrollArea*>(w);
    if (area == scroll_) return;
    if (scroll_) {
        disconnect(scroll_->verticalScrollBar(), nullptr, this, nullptr);
        disconnect(scroll_->horizontalScrollBar(), nullptr, this, nullptr);
    }
    scroll_ = area;
    if (!area) return;
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &HoverRing::closeNow);
    connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, &HoverRing::closeNow);
}

void HoverRing::enterEvent(QEnterEvent* event) {
    SingleChildFrame::enterEvent(event);
    setOverTile(true);
}

void HoverRing::leaveEvent(QEvent* event) {
    SingleChildFrame::leaveEvent(event);
    setOverTile(false);
}

void HoverRing::setOverTile(bool over) {
    overTile_ = over;
    updateOpen();
}

void HoverRing::setOverRing(bool over) {
    if (over == overRing_) return;
    overRing_ = over;
    updateOpen();
}

// Only a change of hover arms the timers: a ring shut by a scroll or a resize stays shut while
// the mouse rests where it was.
void HoverRing::updateOpen() {
    if (overTile_ || overRing_) {
        hideTimer_->stop();
        if (!open_ && !suppressed_ && !showTimer_->isActive()) showTimer_->start(showDelay);
    } else {
        suppressed_ = false;
        showTimer_->stop();
        if (open_ && !hideTimer_->isActive()) hideTimer_->start(hideDelay);
    }
    updateWatch();
}

void HoverRing::updateWatch() {
    // Presses and moves are watched from the moment the mouse arrives until the overlay is gone,
    // so that the mouse coming back while the ring folds reopens it.
    const bool watch = overTile_ || overRing_ || open_ || layer_;
    if (watch == filtering_) return;
    filtering_ = watch;
    if (watch)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool HoverRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove: {
        if (!layer_) break;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only crossing the area's edge counts, as for the tile: a ring folding under a resting
        // mouse does not reopen until the mouse leaves and comes back.
        const bool inside = ringArea().contains(window()->mapFromGlobal(mouse->globalPosition().toPoint()));
        if (inside == inArea_) break;
        inArea_ = inside;
        setOverRing(inside);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Seen again as it travels to the parents of a widget that ignored it: closing is idempotent.
        if (!watched->isWidgetType()) break;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = window()->mapFromGlobal(mouse->globalPosition().toPoint());
        if (open_) {
            const QRect area = ringArea();
            const QPointF fromCentre = QPointF(at) - QRectF(area).center();
            const bool onButton = std::any_of(spots_.cbegin(), spots_.cend(), [&](const QPointF& spot) {
                return std::hypot(fromCentre.x() - spot.x(), fromCentre.y() - spot.y()) <= buttonSize_ / 2 + pressSlack;
            });
            if (onButton) break;
            if (area.contains(at)) {
                suppressed_ = true;
                closeNow();
                break;
            }
        }
        if (QRect(mapTo(window(), QPoint(0, 0)), size()).contains(at)) {
            suppressed_ = true;
            closeNow();
        }
        break;
    }
    case QEvent::Move:
    case QEvent::Resize:
        if (!layer_) break;
        if (watched == window()) {
            if (event->type() == QEvent::Resize) closeNow();
        } else if (watched == this || watched == anchor())
            tick();   // the tile moved or changed size in its grid
        break;
    case QEvent::Hide:
        if (open_ && watched == anchor()) closeNow();
        break;
    default: break;
    }
    return false;
}

void HoverRing::showRing() {
    if (!inViewTree() || open_) return;
    const QList<RingAction> actions = actions_ ? actions_() : QList<RingAction>();
    // Nothing to offer: the picture stays in its tile.
    if (actions.isEmpty()) return;
    if (HoverRing* other = openRingSlot(); other && other != this) other->hideRing();
    openRingSlot() = this;
    open_ = true;
    hideTimer_->stop();
    window()->installEventFilter(this);
    // A page pushed over ours covers the ring's page: it shuts at once.
    if (Navigator* own = Navigator::of(this))
        connect(own, &Navigator::pushed, this, &HoverRing::closeNow, Qt::UniqueConnection);
    // So does a move to another screen or a change of the screen's scale.
    if (QWindow* handle = window()->windowHandle()) {
        connect(handle, &QWindow::screenChanged, this, &HoverRing::closeNow, Qt::UniqueConnection);
        if (QScreen* screen = handle->screen())
            connect(screen, &QScreen::logicalDotsPerInchChanged, this, &HoverRing::closeNow, Qt::UniqueConnection);
    }

    if (!layer_) {
        inArea_ = false;   // a fresh area: whether the mouse rests in it is read once laid out
        layer_ = new HoverRingLayer(this, Navigator::rootOf(this));
        if (OverlayLayer* overlay = OverlayLayer::rootOf(this)) layer_->stackUnder(overlay);
        layer_->show();
    }
    placeButtons(actions);
    if (HoverRingAnchor* anchored = anchor(); anchored && picture_) {
        const qreal dpr = devicePixelRatioF();
        QImage copy((QSizeF(anchored->size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        copy.setDevicePixelRatio(dpr);
        copy.fill(Qt::transparent);
        QPainter p(&copy);
        p.setRenderHint(QPainter::Antialiasing);
        picture_(p, QRectF(QPointF(0, 0), anchored->size()));
        p.end();
        blurred_ = blurredCopy(copy);
    }

    fanAnimation_->stop();
    popAnimation_->stop();
    if (ReducedMotion::enabled()) {
        pop_ = 1;
        fan_ = 1;
        tick();
        enterAreaUnderCursor();
        return;
    }
    popSpring_ = true;
    popFrom_ = pop_;
    popAnimation_->setEasingCurve(QEasingCurve::Linear);
    popAnimation_->setDuration(int(springSeconds * 1000));
    popAnimation_->setStartValue(0.0);
    popAnimation_->setEndValue(1.0);
    popAnimation_->start();
    const qreal total = qreal(fanDuration(int(actions.size())).count());
    fanAnimation_->setDuration(std::max(1, int(std::lround(total * (1 - fan_)))));
    fanAnimation_->setStartValue(fan_);
    fanAnimation_->setEndValue(1.0);
    fanAnimation_->start();
    tick();
    enterAreaUnderCursor();
}

// Sets the buttons for `actions`, keeping those already there (and their hover) in place.
void HoverRing::placeButtons(const QList<RingAction>& actions) {
    OverlayLayer* overlay = OverlayLayer::rootOf(this);
    while (buttons_.size() > actions.size()) {
        QPointer<RingButton> extra = buttons_.takeLast();
        if (extra && !(overlay && overlay->remove(extra))) extra->deleteLater();
    }
    shown_ = actions;
    for (int i = 0; i < actions.size(); ++i) {
        RingButton* button = i < buttons_.size() ? buttons_[i].data() : nullptr;
        if (!button) {
            button = new RingButton(actions[i]);
            button->setTravel(0, 0);
            // Empty until laid out: a new widget's default size would cover the window for a
            // moment and take the mouse from the tile.
            button->setGeometry(QRect());
            if (overlay)
                overlay->insert(button);
            else
                button->setParent(Navigator::rootOf(this));
            button->hide();   // shown once it starts to travel out
            connect(button, &PressScale::feedbackChanged, this, [this] {
                if (layer_) layer_->update();   // its shadow follows its press
            });
            if (i < buttons_.size())
                buttons_[i] = button;
            else
                buttons_.append(button);
        } else {
            button->setAction(actions[i]);
        }
        if (actions[i].onPressed)
            button->setTapAction([this, i] { press(i); });
        else
            button->setTapAction({});
    }
}

// An area that appears under a resting mouse has been entered, as one the mouse moves into.
void HoverRing::enterAreaUnderCursor() {
    if (!layer_ || inArea_ || !window()) return;
    if (!ringArea().contains(window()->mapFromGlobal(QCursor::pos()))) return;
    inArea_ = true;
    setOverRing(true);
}

void HoverRing::refreshActions() {
    if (!open_) return;
    const QList<RingAction> actions = actions_ ? actions_() : QList<RingAction>();
    if (actions.isEmpty()) {
        closeNow();
        return;
    }
    placeButtons(actions);
    tick();
}

void HoverRing::hideRing() {
    showTimer_->stop();
    hideTimer_->stop();
    if (!open_) return;
    open_ = false;
    overRing_ = false;
    if (openRingSlot() == this) openRingSlot() = nullptr;
    if (window()) window()->removeEventFilter(this);
    updateWatch();
    if (ReducedMotion::enabled() || (fan_ <= 0 && fanAnimation_->state() != QAbstractAnimation::Running)) {
        popAnimation_->stop();
        fanAnimation_->stop();
        pop_ = 0;
        fan_ = 0;
        hideOverlay();
        return;
    }
    popAnimation_->stop();
    popSpring_ = false;
    popAnimation_->setEasingCurve(QEasingCurve::InCubic);
    popAnimation_->setDuration(int(popOut.count()));
    popAnimation_->setStartValue(pop_);
    popAnimation_->setEndValue(0.0);
    popAnimation_->start();
    fanAnimation_->stop();
    fanAnimation_->setDuration(std::max(1, int(std::lround(qreal(fanReverse.count()) * fan_))));
    fanAnimation_->setStartValue(fan_);
    fanAnimation_->setEndValue(0.0);
    fanAnimation_->start();
}

void HoverRing::closeNow() {
    showTimer_->stop();
    if (!open_) return;
    // Mid-build the rest waits for the frame to be done, if the ring is still there then.
    BuildPhase::runOrDefer(this, [this] {
        if (!open_) return;
        hideRing();
        popAnimation_->stop();
        fanAnimation_->stop();
        pop_ = 0;
        fan_ = 0;
        if (!open_) hideOverlay();
    });
}

void HoverRing::hideOverlay() {
    OverlayLayer* overlay = OverlayLayer::rootOf(this);
    for (const auto& button : buttons_) {
        if (!button) continue;
        if (overlay && overlay->contains(button))
            overlay->remove(button);
        else
            button->deleteLater();
    }
    buttons_.clear();
    spots_.clear();
    blurred_ = QImage();
    if (layer_) layer_->deleteLater();
    layer_ = nullptr;
    overRing_ = false;
    inArea_ = false;
    updateWatch();
}

void HoverRing::press(int index) {
    if (index < 0 || index >= buttons_.size() || index >= shown_.size()) return;
    const RingAction action = shown_[index];   // hiding drops the list
    RingButton* button = buttons_[index];
    QRect inWindow;
    if (button && !button->size().isEmpty()) inWindow = QRect(button->mapTo(button->window(), QPoint(0, 0)), button->size());
    // A button over the tile itself must not bring the ring straight back under the mouse.
    if (!inWindow.isNull() && QRect(mapTo(window(), QPoint(0, 0)), size()).contains(inWindow.center())) suppressed_ = true;
    hideRing();
    if (action.onPressed) action.onPressed(inWindow);
}

// Lays the ring out over the anchor as it stands now and repaints it.
void HoverRing::layoutRing() {
    HoverRingAnchor* anchored = anchor();
    if (!layer_ || !anchored) return;
    QWidget* host = layer_->parentWidget();
    layer_->setGeometry(host->rect());
    const QSizeF size = anchored->size();
    const QPointF centre = QPointF(anchored->mapTo(host, QPoint(0, 0))) + QPointF(size.width() / 2, size.height() / 2);
    const QSizeF lifted = size * (1 + lift);
    const int count = int(shown_.size());
    const auto [button, radius] = dial(count, lifted.width());
    buttonSize_ = button;
    spots_ = spots(count, radius);
    layer_->size = size;
    layer_->area = QRectF(centre - QPointF(lifted.width() / 2, lifted.height() / 2), lifted);
    layer_->radius = radius + button / 2 + haloSpare;

    const QEasingCurve back(QEasingCurve::OutBack);
    for (int i = 0; i < buttons_.size() && i < spots_.size(); ++i) {
        RingButton* b = buttons_[i];
        if (!b) continue;
        const qreal t = buttonProgress(i, count, fan_);
        const qreal d = back.valueForProgress(t);
        const QPointF at = centre + spots_[i] * d;
        const QPoint inParent = b->parentWidget() ? b->parentWidget()->mapFrom(host, (at - QPointF(button / 2, button / 2)).toPoint())
                                                  : (at - QPointF(button / 2, button / 2)).toPoint();
        const int side = int(std::lround(button));
        b->setGeometry(QRect(inParent, QSize(side, side)));
        b->setTravel(t, std::max(0.0, d));
        b->setFocusRadius(button / 2);
        // Clicks reach a button only where it is drawn: while it is still small at the centre,
        // a press there belongs to the tile below.
        const int hit = std::min(side, int(std::ceil(button * std::max(0.0, d))));
        b->setVisible(t > 0 && hit > 0);
        if (hit > 0) OverlayLayer::setHitRect(b, QRect((side - hit) / 2, (side - hit) / 2, hit, hit));
    }
}

void HoverRing::tick() {
    if (!layer_) return;
    layoutRing();
    layer_->update();
}
