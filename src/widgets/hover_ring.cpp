/*
 * Opens, animates and closes a ring of quick actions over a hovered tile. The mouse coming and
 * going sets two flags; updateOpen turns them into timers, and the timers call showRing and
 * hideRing. Two progress values drive what is seen, pop_ for the lift and fan_ for the buttons,
 * and each animation step goes through tick, which lays everything out again from the anchor's
 * present place and repaints the layer. The layer only paints; the buttons are separate widgets
 * above it. hideRing keeps both up until the fan has run back to zero, whereas closeNow skips that
 * run.
 */
#include "widgets/hover_ring.h"

#include "theme/app_colors.h"
#include "theme/icon_painter.h"
#include "theme/reduced_motion.h"
#include "theme/shadows.h"
#include "util/build_phase.h"
#include "util/clock.h"
#include "widgets/navigator.h"
#include "widgets/overlay_layer.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Holds the one ring open in the process. The guarded pointer turns null by itself when that ring
// is destroyed, so callers need only test it for null.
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
constexpr qreal haloSpare = 10;
constexpr qreal springSeconds = 1.0;   // the spring has settled well within this
constexpr qreal blurShrink = 8;        // a shrunk and smoothly regrown copy stands in for a Gaussian blur

QImage blurredCopy(const QImage& source) {
    if (source.isNull()) return {};
    // An edge of 3 pixels gives int(3 / 8) = 0, so the floor of 1 keeps the small image from being
    // empty; 200 by 280 shrinks to 25 by 35.
    const QSize small(std::max(1, int(source.width() / blurShrink)), std::max(1, int(source.height() / blurShrink)));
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
    // Halo radius at full lift; paintEvent divides it by the lift because its painter is already
    // scaled.
    qreal radius = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        // The layer is a child of the navigator, not of the ring, and deleteLater lets it outlive
        // the ring for a moment.
        if (!ring_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The spring overshoots, so pop can pass 1. The raw value goes into the scale to show that
        // swing; the clamped one goes into the shadow, whose alpha must stay between 0 and 1.
        const qreal pop = ring_->pop_;
        const qreal pc = std::clamp(pop, 0.0, 1.0);
        const int count = int(ring_->shown_.size());
        const qreal total = qreal(HoverRing::fanDuration(count).count());
        // fan_ times the total is the time spent in the fan, so the halo is complete after 180 ms
        // whatever the number of buttons. With four buttons the total is 540 ms and h reaches 1 at
        // fan_ = 1/3.
        const qreal h = QEasingCurve(QEasingCurve::OutCubic)
                            .valueForProgress(std::clamp(ring_->fan_ * total / qreal(HoverRing::haloTime.count()), 0.0, 1.0));
        const QPointF centre = area.center();
        const qreal scale = 1 + HoverRing::lift * pop;
        const QRectF box(centre - QPointF(size.width() / 2, size.height() / 2), size);

        p.save();
        p.translate(centre);
        p.scale(scale, scale);
        p.translate(-centre);
        if (pc > 0)
            Shadows::paint(p, {BoxShadow{QColor::fromRgbF(0, 0, 0, 0.45 * pc), QPointF(0, 22 * pc), 34, -2}}, box,
                           HoverRing::cornerRadius);
        if (ring_->picture_) ring_->picture_(p, box);
        if (h > 0) {
            QPainterPath clip;
            clip.addRoundedRect(box, HoverRing::cornerRadius, HoverRing::cornerRadius);
            p.setClipPath(clip);
            p.fillRect(box, QColor::fromRgbF(0, 0, 0, 0.45 * h));
            // At full lift the painter scales by 1.15, so a stored radius of 108.5 is drawn here
            // as about 94.3 and appears as 108.5 again.
            const qreal halo = radius / (1 + HoverRing::lift);
            QPainterPath disc;
            disc.addEllipse(centre, halo, halo);
            // Intersecting keeps the disc inside the picture's rounded corners where the halo is
            // wider than the box.
            p.setClipPath(disc, Qt::IntersectClip);
            if (!ring_->blurred_.isNull()) {
                p.setOpacity(h);
                p.drawImage(box, ring_->blurred_);
                p.setOpacity(1);
            }
            QRadialGradient shade(centre, halo);
            shade.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.35 * h));
            shade.setColorAt(0.7, QColor::fromRgbF(0, 0, 0, 0.2 * h));
            shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
            p.fillRect(box, shade);
        }
        p.restore();

        if (ring_->label_) {
            // Drawn after restore, so the caption itself is not scaled; only its top follows the
            // lower edge of the lifted picture.
            const QRectF caption(centre.x() - size.width() / 2, centre.y() + size.height() / 2 * scale + HoverRing::captionGap,
                                 size.width(), 40);
            ring_->label_(p, caption);
        }
    }

private:
    QPointer<HoverRing> ring_;
};

// ---- RingButton

RingButton::RingButton(RingAction action, QWidget* parent) : PressScale(pressFactor, parent), action_(std::move(action)) {
    setHoverFill(false);
    setSemanticLabel(action_.label);
    setToolTip(action_.label);
    setAccessibleName(action_.label);
    setFocusRadius(HoverRing::startButtonSize / 2);
}

// The layout calls this for each button on every tick; equal values return early, so a button that
// has not changed is not repainted for it.
void RingButton::setTravel(qreal opacity, qreal scale) {
    if (opacity == opacity_ && scale == scale_) return;
    opacity_ = opacity;
    scale_ = scale;
    QWidget::update();
}

// Once the layout has given the button a geometry, the hint agrees with it; 36 stands in until
// then.
QSize RingButton::faceSizeHint() const { return size().isEmpty() ? QSize(36, 36) : size(); }

void RingButton::paintFace(QPainter& p, const QRectF& face) {
    const qreal side = std::min(face.width(), face.height());
    const QPointF centre = face.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Multiplies the opacity the painter came with, so a fade applied by the caller still counts.
    p.setOpacity(p.opacity() * opacity_);
    p.translate(centre);
    p.scale(std::max(0.0, scale_), std::max(0.0, scale_));
    p.translate(-centre);
    const bool hovered = pressState().hovered && isActive();
    QColor fill = hovered ? AppColors::lerp(ringFill, Qt::white, 0.1) : ringFill;
    fill.setAlphaF(float(ringFillAlpha));
    // Inset by half a pixel to keep the one pixel rim within the face: with a side of 36 the path
    // runs from 0.5 to 35.5 and its stroke from 0 to 36.
    const QRectF disc(centre.x() - side / 2 + 0.5, centre.y() - side / 2 + 0.5, side - 1, side - 1);
    p.setPen(QPen(QColor(255, 255, 255, hovered ? ringBorderHovered : ringBorderPlain), 1));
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
        // While opening, the animation's value is only a clock, and the spring covers the distance
        // left between popFrom_ and 1: reopened at 0.4, a spring value of 0.5 gives 0.7. While
        // closing, the value is pop_ itself.
        pop_ = popSpring_ ? popFrom_ + (1 - popFrom_) * springAt(value.toReal() * springSeconds) : value.toReal();
        tick();
    });
    connect(popAnimation_, &QVariantAnimation::finished, this, [this] {
        // After its last step the spring is still a hair away from 1, so the end is set exactly.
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
    // The overlay's widgets are not children of the ring, so they do not go with it; hideOverlay
    // has to release them below.
    if (filtering_) qApp->removeEventFilter(this);
    if (openRingSlot() == this) openRingSlot() = nullptr;
    popAnimation_->stop();
    fanAnimation_->stop();
    hideOverlay();
}

// Neighbouring centres on a circle of radius r lie 2 * r * s apart. rMin leaves 2 px between
// neighbours, rMax keeps the buttons 6 px inside the width, and the button formula is the size at
// which the two radii meet, held between 20 and 36. Four buttons in a width of 230: s is 0.707,
// the formula gives about 89 and is cut to 36, rMin is about 26.9, rMax is 91, and the radius is
// 0.35 * 230 = 80.5.
std::pair<qreal, qreal> HoverRing::dial(int count, qreal width) {
    // A single button counts as two: sin(pi) is practically zero, and s is a divisor below.
    const qreal s = std::sin(std::numbers::pi / std::max(count, 2));
    const qreal button = std::clamp((s * width - 12 * s - 2) / (s + 1), 20.0, 36.0);
    const qreal rMin = (button / 2 + 1) / s;
    const qreal rMax = width / 2 - button / 2 - 6;
    // When many buttons are held at 20 px, rMin can exceed rMax. std::clamp needs its lower bound
    // no higher than its upper one, so the outer limit wins.
    const qreal radius = std::clamp(0.35 * width, std::min(rMin, rMax), rMax);
    return {button, radius};
}

QList<QPointF> HoverRing::spots(int count, qreal radius) {
    QList<QPointF> out;
    for (int i = 0; i < count; ++i) {
        // The y axis points down, hence the minus: four buttons at radius 80.5 land on (0, -80.5),
        // (80.5, 0), (0, 80.5) and (-80.5, 0).
        const qreal a = 2 * std::numbers::pi * i / count;
        out.append(QPointF(radius * std::sin(a), -radius * std::cos(a)));
    }
    return out;
}

// The last button starts count - 1 steps after the first and still needs the full base time: four
// buttons take 420 + 3 * 40 = 540 ms.
std::chrono::milliseconds HoverRing::fanDuration(int count) { return fanBase + fanStep * std::max(0, count - 1); }

// Closed solution of an underdamped spring. The constants give a w0 of about 20.5 and a zeta of
// about 0.42, so the value first peaks near 1.23 after about 0.17 s. New constants must keep zeta
// below 1, or wd becomes zero or not a number.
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
    // The layer stays until the fold has ended, so a ring on its way shut still has an area.
    if (!layer_) return {};
    return QRect(layer_->mapTo(window(), layer_->area.topLeft().toPoint()), layer_->area.size().toSize());
}

bool HoverRing::inViewTree() const { return isVisible() && window() && Navigator::rootOf(this); }

void HoverRing::showEvent(QShowEvent* event) {
    SingleChildFrame::showEvent(event);
    watchScroll();
}

// The ring closes as soon as the list it sits in scrolls.
void HoverRing::watchScroll() {
    QAbstractScrollArea* area = nullptr;
    // Takes the nearest scroll area above. This runs on each show, so a ring moved to other
    // parents lets go of the old bars and follows the new ones.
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
    // Each mouse move lands here while the ring is open, so only a change goes further.
    if (over == overRing_) return;
    overRing_ = over;
    updateOpen();
}

// Timers already running are left alone, so repeated calls do not push the moment of opening or
// closing further away. A press sets suppressed_, which blocks opening until the mouse has left
// both tile and ring.
void HoverRing::updateOpen() {
    if (overTile_ || overRing_) {
        hideTimer_->stop();
        if (!open_ && !suppressed_ && !showTimer_->isActive()) showTimer_->start(showDelay);
    } else {
        suppressed_ = false;
        showTimer_->stop();
        if (open_ && !hideTimer_->isActive()) hideTimer_->start(hideDelay);
    }
    // Presses and moves are watched from the moment the mouse arrives until the ring is shut.
    const bool watch = overTile_ || overRing_ || open_;
    if (watch == filtering_) return;
    filtering_ = watch;
    if (watch)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

// Watches events on their way to other objects and always returns false, so none of them is taken
// from its target here.
bool HoverRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove: {
        if (!open_) break;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The layer is blind to the mouse and the lifted area is larger than the tile, so being
        // over the ring is worked out from the global position.
        setOverRing(ringArea().contains(window()->mapFromGlobal(mouse->globalPosition().toPoint())));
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
            // spots_ describes the fan fully open, as of the last layout. With a 36 px button, a
            // press up to 18 + 4 = 22 px from a centre is left to the button.
            const bool onButton = std::any_of(spots_.cbegin(), spots_.cend(), [&](const QPointF& spot) {
                return std::hypot(fromCentre.x() - spot.x(), fromCentre.y() - spot.y()) <= buttonSize_ / 2 + pressSlack;
            });
            if (onButton) break;
            if (area.contains(at)) {
                // Must be set before closing: hideRing calls updateOpen, which would otherwise
                // start the show timer again while the mouse is still on the tile.
                suppressed_ = true;
                closeNow();
                break;
            }
        }
        // Also reached while the ring is shut: a click before the 150 ms are up stops the show
        // timer through closeNow and keeps the ring away until the mouse leaves.
        if (QRect(mapTo(window(), QPoint(0, 0)), size()).contains(at)) {
            suppressed_ = true;
            closeNow();
        }
        break;
    }
    case QEvent::Resize:
        if (watched == window()) closeNow();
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
    shown_ = actions;
    hideTimer_->stop();
    window()->installEventFilter(this);
    // A page pushed over ours covers the ring's page: it shuts at once.
    if (Navigator* own = Navigator::of(this))
        connect(own, &Navigator::pushed, this, &HoverRing::closeNow, Qt::UniqueConnection);

    Navigator* root = Navigator::rootOf(this);
    OverlayLayer* overlay = OverlayLayer::rootOf(this);
    // A ring reopened while folding back keeps its layer, and pop_ and fan_ go on from where they
    // stand; the buttons are made afresh from the new actions.
    if (!layer_) {
        layer_ = new HoverRingLayer(this, root);
        if (overlay) layer_->stackUnder(overlay);
        layer_->show();
    }
    for (const auto& button : buttons_)
        if (button && overlay) overlay->remove(button);
    buttons_.clear();
    for (int i = 0; i < actions.size(); ++i) {
        auto* button = new RingButton(actions[i]);
        // The tap passes an index, so buttons_ and shown_ must keep the same order.
        if (actions[i].onPressed) button->setTapAction([this, i] { press(i); });
        button->setTravel(0, 0);
        if (overlay)
            overlay->insert(button);
        else
            button->setParent(root);
        buttons_.append(button);
    }
    if (HoverRingAnchor* anchored = anchor(); anchored && picture_) {
        const qreal dpr = devicePixelRatioF();
        // Painted in device pixels: an anchor of 100 by 140 at a ratio of 2 gives 200 by 280. With
        // the ratio set on the image, picture_ still draws in logical units.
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
    // With reduced motion the end state is laid out once and the animations stay stopped.
    if (ReducedMotion::enabled()) {
        pop_ = 1;
        fan_ = 1;
        tick();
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
    // The time is cut to the part of the fan still to go: reopened at 0.5 with four buttons, 540 *
    // 0.5 = 270 ms.
    fanAnimation_->setDuration(std::max(1, int(std::lround(total * (1 - fan_)))));
    fanAnimation_->setStartValue(fan_);
    fanAnimation_->setEndValue(1.0);
    fanAnimation_->start();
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
    // Must follow the clearing of open_ and overRing_, because it reads both. With the mouse gone
    // it drops the application filter; with the mouse still on the tile and no suppression it
    // starts the show delay again.
    updateOpen();
    // With motion off or nothing fanned out yet there is no fold to wait for, so the overlay goes
    // here and not when the fan animation finishes.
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
    // A fold from fully open takes 280 ms, one from half open 140 ms, so the buttons return at the
    // same pace.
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
        // hideRing does the bookkeeping and starts the fold, which is then cut short. An animation
        // stopped midway sends no finished signal, so the overlay has to be cleared by hand.
        hideRing();
        popAnimation_->stop();
        fanAnimation_->stop();
        pop_ = 0;
        fan_ = 0;
        if (!open_) hideOverlay();
    });
}

// A second call finds empty lists and no layer and does nothing. Where the ring deletes widgets
// itself it uses deleteLater, because a button's own tap can lead here through press and hideRing.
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
}

void HoverRing::press(int index) {
    if (index < 0 || index >= buttons_.size() || index >= shown_.size()) return;
    const RingAction action = shown_[index];   // hiding drops the list
    RingButton* button = buttons_[index];
    // Measured before hideRing, which can remove the button at once. It stays a null rectangle for
    // a button without a size.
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
    // An anchor of 200 by 280 lifts to 230 by 322. Four buttons then get size 36 and radius 80.5,
    // and the halo radius becomes 80.5 + 18 + 10 = 108.5.
    const QSizeF lifted = size * (1 + lift);
    const int count = int(shown_.size());
    const auto [button, radius] = dial(count, lifted.width());
    buttonSize_ = button;
    spots_ = spots(count, radius);
    layer_->size = size;
    layer_->area = QRectF(centre - QPointF(lifted.width() / 2, lifted.height() / 2), lifted);
    layer_->radius = radius + button / 2 + haloSpare;

    const qreal total = qreal(fanDuration(count).count());
    const QEasingCurve back(QEasingCurve::OutBack);
    for (int i = 0; i < buttons_.size() && i < spots_.size(); ++i) {
        RingButton* b = buttons_[i];
        if (!b) continue;
        // Each button has its own stretch of fan_, one step later than the one before: of four,
        // the third runs from 80 / 540 = 0.148 to 500 / 540 = 0.926. The fold passes through the
        // same stretches backwards, so the last button goes home first.
        const qreal begin = i * qreal(fanStep.count()) / total;
        const qreal end = std::min(1.0, (i * qreal(fanStep.count()) + qreal(fanBase.count())) / total);
        const qreal t = end > begin ? std::clamp((fan_ - begin) / (end - begin), 0.0, 1.0) : (fan_ >= end ? 1.0 : 0.0);
        // OutBack runs past 1 before it settles, so a button swings beyond its spot and comes
        // back. The opacity uses the plain t, which stays between 0 and 1.
        const qreal d = back.valueForProgress(t);
        const QPointF at = centre + spots_[i] * d;
        // The position is in the host's coordinates, whereas a widget's geometry counts from its
        // own parent, hence the mapping.
        const QPoint inParent = b->parentWidget() ? b->parentWidget()->mapFrom(host, (at - QPointF(button / 2, button / 2)).toPoint())
                                                  : (at - QPointF(button / 2, button / 2)).toPoint();
        b->setGeometry(QRect(inParent, QSize(int(std::lround(button)), int(std::lround(button)))));
        b->setTravel(t, std::max(0.0, d));
    }
}

// Without a layer there is nothing to place, so a late animation step has no effect.
void HoverRing::tick() {
    if (!layer_) return;
    layoutRing();
    layer_->update();
}
