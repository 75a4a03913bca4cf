#include "viewer/control_handles.h"

#include "theme/app_colors.h"
#include "theme/curves.h"
#include "theme/shadows.h"
#include "util/clock.h"
#include "viewer/clock_tween.h"
#include "viewer/on_device_colors.h"
#include "widgets/brand_mark.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// A soft halo of `colour` around `shape`: strokes widening outwards, each fainter.
void paintHandleGlow(QPainter& painter, const QPainterPath& shape, QColor colour, qreal reach) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const int steps = 6;
    const qreal alpha = colour.alphaF();
    for (int i = steps; i >= 1; --i) {
        const qreal t = qreal(i) / steps;
        colour.setAlphaF(float(alpha * (1 - t) * (1 - t) * 0.6));
        painter.setPen(QPen(colour, 2 * reach * t, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(shape);
    }
    painter.restore();
}

// The brand mark drawn once at the orb's size.
// Kept for the process (never destroyed after the application).
const QPixmap& orbMarkPixmap(qreal dpr) {
    static QPixmap* cached = new QPixmap;
    if (cached->isNull() || cached->devicePixelRatio() != dpr) {
        BrandMark mark(ControlOrb::mark, on_device::text());
        mark.setAttribute(Qt::WA_TranslucentBackground);
        *cached = mark.grab();
    }
    return *cached;
}

QColor handleTint(QColor colour, qreal alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

}  // namespace

// ---- ControlHandle

ControlHandle::ControlHandle(qreal pressFactor, Action tap, Drag drag, QWidget* parent)
    : PressScale(pressFactor, parent), look_(new ClockTween(0, lookTime, Curves::easeOut(), this)), drag_(std::move(drag)) {
    setHoverFill(false);
    setTapAction(std::move(tap));
    connect(look_, &ClockTween::changed, this, [this] { update(); });
    setSemanticLabel(label(quality_, latencyMs_, connecting_));
}

bool ControlHandle::alert() const {
    return connecting_ || quality_ == ConnectionQuality::poor || quality_ == ConnectionQuality::bad;
}

QColor ControlHandle::colour() const { return connecting_ ? on_device::neutral() : QColor::fromRgba(quality_.onDeviceColor()); }

QString ControlHandle::label(ConnectionQuality quality, int latencyMs, bool connecting) {
    if (connecting) return QStringLiteral("Phone controls. Connecting");
    return QStringLiteral("Phone controls. Connection ") + quality.label().toLower() + QStringLiteral(", ") +
           QString::number(latencyMs) + QStringLiteral(" milliseconds");
}

void ControlHandle::setState(ConnectionQuality quality, int latencyMs, bool connecting) {
    if (quality == quality_ && latencyMs == latencyMs_ && connecting == connecting_) return;
    const bool wasAlert = alert();
    const bool recoloured = quality != quality_ || connecting != connecting_;
    quality_ = quality;
    latencyMs_ = latencyMs;
    connecting_ = connecting;
    setSemanticLabel(label(quality_, latencyMs_, connecting_));
    if (alert() != wasAlert) look_->animateTo(alert() ? 1 : 0);
    lookChanged();
    if (recoloured) update();
}

void ControlHandle::mousePressEvent(QMouseEvent* event) {
    if (!hits(event->position())) {
        forwardTo_ = widgetUnder(event->position());
        if (!forward(event)) event->ignore();
        return;
    }
    forwardTo_ = nullptr;
    pressAt_ = lastAt_ = event->globalPosition();
    dragging_ = false;
    PressScale::mousePressEvent(event);
}

void ControlHandle::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!hits(event->position())) {
        forwardTo_ = widgetUnder(event->position());
        if (!forward(event)) event->ignore();
        return;
    }
    PressScale::mouseDoubleClickEvent(event);
}

// Past the tap's slop the press is a drag: the tap is off (the press base sees the same
// distance) and every move is reported.
void ControlHandle::mouseMoveEvent(QMouseEvent* event) {
    if (forward(event)) return;
    if (event->buttons() & Qt::LeftButton) {
        const QPointF at = event->globalPosition();
        if (!dragging_ && QLineF(pressAt_, at).length() > touchSlop) {
            dragging_ = true;
            if (drag_.start) drag_.start();
        }
        if (dragging_) {
            const QPointF delta = at - lastAt_;
            lastAt_ = at;
            if (drag_.update && !delta.isNull()) drag_.update(delta);
        }
    }
    PressScale::mouseMoveEvent(event);
}

void ControlHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (forward(event)) {
        forwardTo_ = nullptr;
        return;
    }
    const bool dragged = std::exchange(dragging_, false);
    PressScale::mouseReleaseEvent(event);
    if (dragged && drag_.end) drag_.end();
}

void ControlHandle::endDrag() {
    if (std::exchange(dragging_, false) && drag_.end) drag_.end();
}

void ControlHandle::hideEvent(QHideEvent* event) {
    PressScale::hideEvent(event);
    endDrag();
}

bool ControlHandle::event(QEvent* event) {
    if (event->type() == QEvent::UngrabMouse) endDrag();
    return PressScale::event(event);
}

// The topmost widget of the parent's under `at`, leaving this handle out.
QWidget* ControlHandle::widgetUnder(QPointF at) {
    QWidget* parent = parentWidget();
    if (!parent) return nullptr;
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QWidget* under = parent->childAt(mapToParent(at).toPoint());
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    return under ? under : parent;
}

bool ControlHandle::forward(QMouseEvent* event) {
    if (!forwardTo_) return false;
    const QPointF at = forwardTo_->mapFromGlobal(event->globalPosition());
    QMouseEvent copy(event->type(), at, event->scenePosition(), event->globalPosition(), event->button(), event->buttons(),
                     event->modifiers(), event->pointingDevice());
    QCoreApplication::sendEvent(forwardTo_, &copy);
    event->setAccepted(copy.isAccepted());
    return true;
}

// ---- ControlOrb

ControlOrb::ControlOrb(Action tap, Drag drag, QWidget* parent)
    : ControlHandle(pressFactor, std::move(tap), std::move(drag), parent),
      shown_(new ClockTween(calmOpacity, lookTime, Curves::easeOut(), this)) {
    setFocusRadius(diameter / 2.0);
    resize(diameter + 2 * glow, diameter + 2 * glow);
    connect(shown_, &ClockTween::changed, this, [this] { update(); });
    lookChanged();
}

qreal ControlOrb::opacity() const { return shown_->value(); }

void ControlOrb::setDragging(bool dragging) {
    if (dragging == held_) return;
    held_ = dragging;
    lookChanged();
}

QRect ControlOrb::pulseRect() const {
    const QPointF centre = QRectF(rect()).center();
    const qreal r = disc / 2.0;
    const QPointF at = centre + QPointF(r * 0.7071, -r * 0.7071);
    return QRectF(at - QPointF(pulseDot, pulseDot), QSizeF(2 * pulseDot, 2 * pulseDot)).toAlignedRect();
}

bool ControlOrb::hits(QPointF at) const {
    return QLineF(QRectF(rect()).center(), at).length() <= diameter / 2.0;
}

void ControlOrb::lookChanged() {
    shown_->animateTo(held_ || alert() ? 1.0 : calmOpacity);
    // The connecting dot pulses on its own small rectangle, never the picture.
    if (connecting() && !pulse_) {
        pulse_ = Clock::current().createTimer(this);
        connect(pulse_, &ClockTimer::timeout, this, [this] { update(pulseRect()); });
    }
    if (pulse_) {
        if (connecting() && !pulse_->isActive()) pulse_->start(pulseFrame);
        if (!connecting()) pulse_->stop();
    }
}

void ControlOrb::paintFace(QPainter& painter, const QRectF& face) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * shown_->value());
    const QPointF centre = face.center();
    const qreal t = look_->value();
    const QColor tone = colour();
    const QRectF ring(centre - QPointF(diameter / 2.0, diameter / 2.0), QSizeF(diameter, diameter));
    if (t > 0) {
        QPainterPath round;
        round.addEllipse(ring);
        paintHandleGlow(painter, round, handleTint(tone, glowAlpha * t), glow);
    }
    const QRectF inner(centre - QPointF(disc / 2.0, disc / 2.0), QSizeF(disc, disc));
    Shadows::paint(painter, Shadows::orb(), inner, disc / 2.0);
    painter.setPen(QPen(handleTint(tone, calmBorder + (alertBorder - calmBorder) * t), ringWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring.adjusted(ringWidth / 2, ringWidth / 2, -ringWidth / 2, -ringWidth / 2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(on_device::card());
    painter.drawEllipse(inner);
    painter.drawPixmap(QRectF(centre - QPointF(mark / 2.0, mark / 2.0), QSizeF(mark, mark)).toRect(), orbMarkPixmap(devicePixelRatioF()));
    if (connecting()) {
        const qint64 phase = Clock::current().nowMs() % pulsePeriod.count();
        const qreal wave = 0.5 + 0.5 * std::cos(2 * M_PI * qreal(phase) / qreal(pulsePeriod.count()));
        const QPointF at = centre + QPointF(disc / 2.0 * 0.7071, -disc / 2.0 * 0.7071);
        painter.setBrush(handleTint(on_device::warning(), 0.35 + 0.65 * wave));
        painter.drawEllipse(at, pulseDot / 2.0, pulseDot / 2.0);
    }
}

// ---- EdgeTab

EdgeTab::EdgeTab(Action tap, Drag drag, QWidget* parent) : ControlHandle(pressFactor, std::move(tap), std::move(drag), parent) {
    setFocusRadius(8);
    resize(sizeFor(0));
}

qreal EdgeTab::scaleX(qreal stretch) { return std::clamp(1 + 1.8 * stretch, 0.7, 3.0); }
qreal EdgeTab::scaleY(qreal stretch) { return std::clamp(1 - 0.22 * stretch, 0.8, 1.2); }

QSize EdgeTab::sizeFor(qreal stretch) const {
    return {int(std::ceil(tabWidth * scaleX(stretch))) + glow, int(std::ceil(tabHeight * scaleY(stretch))) + 2 * glow};
}

QSize EdgeTab::faceSizeHint() const { return sizeFor(stretch_); }

qreal EdgeTab::opacity() const { return calmOpacity + (1 - calmOpacity) * look_->value(); }

void EdgeTab::setSide(ControlSide side) {
    if (side == side_) return;
    side_ = side;
    update();
}

void EdgeTab::setStretch(qreal stretch) {
    if (stretch == stretch_) return;
    stretch_ = stretch;
    resize(sizeFor(stretch_));
    update();
}

QPainterPath EdgeTab::outline() const {
    const bool left = side_ == ControlSide::left;
    const QRectF tab(left ? 0 : -tabWidth, -tabHeight / 2.0, tabWidth, tabHeight);
    // The picture's side is rounded, the radius bounded by the tab's width as a box's corners are.
    const qreal r = std::min<qreal>(tabRadius, tabWidth);
    QPainterPath shape;
    if (left) {
        shape.moveTo(tab.topLeft());
        shape.lineTo(tab.right() - r, tab.top());
        shape.arcTo(QRectF(tab.right() - 2 * r, tab.top(), 2 * r, 2 * r), 90, -90);
        shape.lineTo(tab.right(), tab.bottom() - r);
        shape.arcTo(QRectF(tab.right() - 2 * r, tab.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
        shape.lineTo(tab.bottomLeft());
    } else {
        shape.moveTo(tab.topRight());
        shape.lineTo(tab.left() + r, tab.top());
        shape.arcTo(QRectF(tab.left(), tab.top(), 2 * r, 2 * r), 90, 90);
        shape.lineTo(tab.left(), tab.bottom() - r);
        shape.arcTo(QRectF(tab.left(), tab.bottom() - 2 * r, 2 * r, 2 * r), 180, 90);
        shape.lineTo(tab.bottomRight());
    }
    shape.closeSubpath();
    return shape;
}

// Stretched about the middle of the edge side.
QTransform EdgeTab::toWidget(const QRectF& face) const {
    const QPointF anchor(side_ == ControlSide::left ? face.left() : face.right(), face.center().y());
    QTransform transform;
    transform.translate(anchor.x(), anchor.y());
    transform.scale(scaleX(stretch_), scaleY(stretch_));
    return transform;
}

bool EdgeTab::hits(QPointF at) const { return toWidget(faceRect()).map(outline()).contains(at); }

void EdgeTab::paintFace(QPainter& painter, const QRectF& face) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * opacity());
    const bool left = side_ == ControlSide::left;
    painter.setTransform(toWidget(face), true);
    const QRectF tab(left ? 0 : -tabWidth, -tabHeight / 2.0, tabWidth, tabHeight);
    const QPainterPath shape = outline();
    const qreal t = look_->value();
    const QColor tone = colour();
    if (t > 0) paintHandleGlow(painter, shape, handleTint(tone, glowAlpha * t), glow);
    else Shadows::paint(painter, Shadows::orb(), tab, 8);
    painter.setPen(QPen(handleTint(tone, calmBorder + (alertBorder - calmBorder) * t), borderWidth));
    painter.setBrush(on_device::card());
    painter.drawPath(shape);
    // Three dots in a column, 3 away from the picture's side.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const qreal x = left ? tab.right() - 3 - 1.5 : tab.left() + 3 + 1.5;
    for (int i = -1; i <= 1; ++i) painter.drawEllipse(QPointF(x, i * 7.0), 1.5, 1.5);
}
