/*
 * Plays a looping picture of a phone whose on-screen control gives way to a tray.
 * ControlDemoFrame::at() turns a loop position from 0 up to 1, a style and a side into the
 * geometry of one moment, and paintEvent() draws that frame from back to front. The widget itself
 * keeps just the position t_, which tick() derives from the clock. Showing the widget starts the
 * timer and hiding it stops it, while reduced motion holds the picture at position 0.
 */
#include "widgets/control_style_demo.h"

#include "theme/app_colors.h"
#include "theme/curves.h"
#include "theme/reduced_motion.h"
#include "util/clock.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The drawing's own colours: a phone looks the same in both palettes.
const QColor bodyFill = QColor::fromRgba(0xFF0B0D0D);
// The value reads as alpha, red, green, blue: 0x33 is 51 of 255, so this is white at a fifth of
// full opacity.
const QColor bodyStroke = QColor::fromRgba(0x33FFFFFF);
const QColor screenTop = QColor::fromRgba(0xFF1A2322);
const QColor screenBottom = QColor::fromRgba(0xFF10171A);
const QColor appIcon = QColor::fromRgba(0x26FFFFFF);
const QColor ring = QColor::fromRgba(0xFF8CC077);
const QColor controlBody = QColor::fromRgba(0xFF141716);
const QColor controlMark = QColor::fromRgba(0xE6FFFFFF);
const QColor trayFill = QColor::fromRgba(0xF2191D1C);
const QColor trayStroke = QColor::fromRgba(0x2EFFFFFF);
const QColor trayKey = QColor::fromRgba(0x40FFFFFF);
const QColor demoGold = QColor::fromRgba(0xFFD2B667);
const QColor chevronIdle = QColor::fromRgba(0x55FFFFFF);

constexpr qreal ringOpacity = 0.85;
constexpr qreal barOpacity = 0.8;
constexpr qreal dimMax = 0.75;

// sin(π (t − from) / span) inside [from, from + span), else 0.
qreal bump(qreal t, qreal from, qreal span) {
    // bump(t, 0.3, 0.1) is 0 at 0.3, peaks at 1 at 0.35 and is back to 0 at 0.4.
    return t >= from && t < from + span ? std::sin(std::numbers::pi * (t - from) / span) : 0;
}

// A tab square against the screen's edge and rounded on the two corners facing into it.
QPainterPath tabPath(const QRectF& tab, bool rightEdge) {
    // Bounded by both half the height and the full width, so the two corners never overlap: a tab
    // 10 wide and 24 tall gets 10, not 12.
    const qreal r = std::min(tab.height() / 2, tab.width());
    QPainterPath path;
    if (rightEdge) {
        path.moveTo(tab.topRight());
        path.lineTo(tab.left() + r, tab.top());
        // Qt measures angles anticlockwise from three o'clock: this arc starts at the top, 90, and
        // sweeps on to the left, 180. The other side uses negative sweeps to turn clockwise.
        path.arcTo(QRectF(tab.left(), tab.top(), 2 * r, 2 * r), 90, 90);
        path.lineTo(tab.left(), tab.bottom() - r);
        path.arcTo(QRectF(tab.left(), tab.bottom() - 2 * r, 2 * r, 2 * r), 180, 90);
        path.lineTo(tab.bottomRight());
    } else {
        path.moveTo(tab.topLeft());
        path.lineTo(tab.right() - r, tab.top());
        path.arcTo(QRectF(tab.right() - 2 * r, tab.top(), 2 * r, 2 * r), 90, -90);
        path.lineTo(tab.right(), tab.bottom() - r);
        path.arcTo(QRectF(tab.right() - 2 * r, tab.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
        path.lineTo(tab.bottomLeft());
    }
    // Closes along the screen's edge with a straight line.
    path.closeSubpath();
    return path;
}

}  // namespace

qreal ControlDemoFrame::ease(qreal x) {
    static const QEasingCurve curve = Curves::easeInOut();
    // The clamp lets callers pass progress from outside their phase: a tray at t = 0.31 asks for a
    // negative value and gets the curve's start.
    return curve.valueForProgress(std::clamp<qreal>(x, 0, 1));
}

QRectF ControlDemoFrame::screen(QSizeF size) {
    const qreal w = size.width(), h = size.height();
    // The margins are equal on opposite sides, so the screen runs from 0.07 to 0.93 of the width
    // and from 0.045 to 0.955 of the height. The edge tab below relies on those side values.
    return {0.07 * w, 0.045 * h, 0.86 * w, 0.91 * h};
}

ControlDemoFrame ControlDemoFrame::at(qreal t, ControlStyle style, ControlSide side, QSizeF size) {
    const qreal w = size.width(), h = size.height();
    const bool right = side == ControlSide::right;
    ControlDemoFrame f;
    f.pulse = bump(t, 0.3, 0.1);
    f.arrival = t < 0.3 ? ease(t / 0.3) : 1;
    // The tray waits until 0.32, is fully up at 0.4, stays until 0.75 and is down again at 0.85.
    if (t < 0.3) f.tray = 0;
    else if (t < 0.4) f.tray = ease((t - 0.32) / 0.08);
    else if (t < 0.75) f.tray = 1;
    else if (t < 0.85) f.tray = 1 - ease((t - 0.75) / 0.1);
    else f.tray = 0;

    if (style == ControlStyle::hidden) {
        // The dimming grows from 0.78 to 0.88, holds until 0.9 and is gone by 0.95.
        if (t >= 0.78 && t < 0.95) {
            f.dim = ease((t - 0.78) / 0.1);
            if (t >= 0.9) f.dim *= 1 - ease((t - 0.9) / 0.05);
        }
        // Two glows, one peaking at 0.34 as the tray rises and one at 0.8 as it falls. Their spans
        // do not overlap, so the larger value is the one in progress.
        f.glow = std::max(bump(t, 0.28, 0.12), bump(t, 0.74, 0.12));
        f.dimOpacity = dimMax * f.dim;
        f.backKey = true;
        const qreal c = 0.04 * w * (1 + 0.4 * f.glow);
        const qreal x0 = 0.5 * w, y0 = 0.975 * h;
        // Upper right, tip at the left, lower right: an arrow head pointing left that grows by up
        // to 40% with the glow.
        f.chevron[0] = {x0 + c, y0 - c};
        f.chevron[1] = {x0 - 0.2 * c, y0};
        f.chevron[2] = {x0 + c, y0 + c};
        f.chevronColor = AppColors::lerp(chevronIdle, demoGold, f.glow);
        f.glowRadius = 0.08 * w * f.glow;
    }

    // The control is left out while the tray is at least half up, and returns once it has sunk
    // below that. The hidden style matches neither branch, so no control is placed.
    if (f.tray < 0.5 && style == ControlStyle::floating) {
        f.control = Control::floating;
        f.centre = {(right ? 0.8 : 0.2) * w, (0.4 + 0.22 * f.arrival) * h};
        f.radius = 0.085 * w * (1 + 0.18 * f.pulse);
    } else if (f.tray < 0.5 && style == ControlStyle::edgeTab) {
        f.control = Control::edgeTab;
        const qreal width = 0.09 * w * (1 + 0.2 * f.pulse);
        const qreal height = 0.22 * w;
        const qreal cy = (0.38 + 0.2 * f.arrival) * h;
        // Keeps the outer side on the screen's edge while the pulse widens the tab, so that it
        // grows inwards.
        const qreal left = right ? 0.93 * w - width : 0.07 * w;
        f.tab = QRectF(left, cy - height / 2, width, height);
        f.tabOutline = tabPath(f.tab, right);
        // Half a pixel from the middle, towards the edge the tab hangs on.
        const qreal gx = f.tab.center().x() + (right ? 0.5 : -0.5);
        f.grip = {{gx, cy - 3.2}, {gx, cy}, {gx, cy + 3.2}};
    }

    if (f.tray > 0) {
        const qreal v = 0.22 * h;
        // Fully up, the panel spans 0.8 to 1.02 of the height, and the screen's clip cuts off its
        // lower end. Near 0 it lies wholly below the screen, so it seems to slide in.
        f.trayPanel = QRectF(0.11 * w, h - f.tray * v + 0.02 * h, 0.78 * w, v);
    }
    return f;
}

ControlStyleDemo::ControlStyleDemo(ControlStyle style, ControlSide side, QWidget* parent)
    : QWidget(parent), style_(style), side_(side) {
    setFixedSize(demoSize);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(&ReducedMotion::notifier(), &ReducedMotionNotifier::changed, this, [this] {
        // A hidden widget needs nothing here, as showEvent() calls start() and reads the setting
        // then.
        if (isVisible()) start();
    });
}

void ControlStyleDemo::setStyle(ControlStyle style) {
    if (style == style_) return;
    // The loop position is kept, so the new style carries on from the same moment.
    style_ = style;
    update();
}

void ControlStyleDemo::setSide(ControlSide side) {
    if (side == side_) return;
    side_ = side;
    update();
}

bool ControlStyleDemo::running() const { return timer_ && timer_->isActive(); }

void ControlStyleDemo::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    start();
}

void ControlStyleDemo::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // t_ is left as it is, for start() to resume from.
    if (timer_) timer_->stop();
}

void ControlStyleDemo::start() {
    if (ReducedMotion::enabled()) {
        // A still picture: the control in its place, the tray down.
        if (timer_) timer_->stop();
        // Also means that the loop begins anew once motion is allowed again.
        t_ = 0;
        update();
        return;
    }
    if (!timer_) {
        timer_ = Clock::current().createTimer(this);
        connect(timer_, &ClockTimer::timeout, this, &ControlStyleDemo::tick);
    }
    // Both a show event and a change of the motion setting lead here, so the timer may already be
    // running.
    if (timer_->isActive()) return;
    // Resumes where it stood rather than jumping back to the start.
    startedMs_ = Clock::current().nowMs() - qint64(t_ * qreal(loop.count()));
    timer_->start(std::chrono::milliseconds(16));
}

void ControlStyleDemo::tick() {
    // The position comes from the clock and not from counting ticks, so late ticks drop frames
    // without slowing the loop. The lower bound keeps t_ from going negative if the clock steps
    // back.
    const qint64 elapsed = std::max<qint64>(0, Clock::current().nowMs() - startedMs_);
    // With a loop of 4000 ms, 5000 ms elapsed gives 0.25. The remainder keeps the result below 1.
    t_ = qreal(elapsed % loop.count()) / qreal(loop.count());
    update();
}

void ControlStyleDemo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = demoSize;
    const qreal w = size.width(), h = size.height();
    const ControlDemoFrame f = ControlDemoFrame::at(t_, style_, side_, size);

    p.setPen(QPen(bodyStroke, 1.2));
    p.setBrush(bodyFill);
    // Inset by half the pen's width so that the outline is not cut at the widget's edge.
    p.drawRoundedRect(QRectF(0.6, 0.6, w - 1.2, h - 1.2), 0.14 * w, 0.14 * w);

    const QRectF screen = ControlDemoFrame::screen(size);
    QPainterPath clip;
    clip.addRoundedRect(screen, 0.09 * w, 0.09 * w);
    // The clip holds until the matching restore() and keeps the tray inside the rounded screen.
    p.save();
    p.setClipPath(clip);
    QLinearGradient ground(screen.topLeft(), screen.bottomLeft());
    ground.setColorAt(0, screenTop);
    ground.setColorAt(1, screenBottom);
    p.fillRect(screen, ground);

    p.setPen(Qt::NoPen);
    p.setBrush(appIcon);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            p.drawRoundedRect(QRectF((0.17 + 0.24 * j) * w, (0.16 + 0.13 * i) * h, 0.15 * w, 0.15 * w), 0.04 * w,
                              0.04 * w);

    if (f.control == ControlDemoFrame::Control::floating) {
        p.setBrush(Qt::NoBrush);
        p.setOpacity(ringOpacity);
        p.setPen(QPen(ring, 1.2));
        p.drawEllipse(f.centre, f.radius + 2, f.radius + 2);
        p.setOpacity(1);
        p.setPen(Qt::NoPen);
        p.setBrush(controlBody);
        p.drawEllipse(f.centre, f.radius, f.radius);
        p.setBrush(controlMark);
        p.drawEllipse(f.centre, 0.3 * f.radius, 0.3 * f.radius);
    } else if (f.control == ControlDemoFrame::Control::edgeTab) {
        p.setPen(Qt::NoPen);
        p.setBrush(controlBody);
        p.drawPath(f.tabOutline);
        // The body is painted first at full opacity; only the outline is made translucent.
        p.setOpacity(ringOpacity);
        p.setPen(QPen(ring, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(f.tabOutline);
        p.setOpacity(1);
        p.setPen(Qt::NoPen);
        p.setBrush(controlMark);
        for (const QPointF& dot : f.grip) p.drawEllipse(dot, 0.9, 0.9);
    }

    if (f.trayPanel) {
        const QRectF panel = *f.trayPanel;
        const qreal v = panel.height();
        p.setPen(QPen(trayStroke, 1.0));
        p.setBrush(trayFill);
        p.drawRoundedRect(panel, 0.07 * w, 0.07 * w);
        p.setPen(Qt::NoPen);
        p.setBrush(trayKey);
        for (int i = 0; i < 4; ++i)
            p.drawRoundedRect(QRectF((0.16 + 0.18 * i) * w, panel.top() + 0.22 * v, 0.13 * w, 0.13 * w), 0.035 * w,
                              0.035 * w);
        p.setOpacity(barOpacity);
        p.setBrush(demoGold);
        p.drawRoundedRect(QRectF(0.16 * w, panel.top() + 0.62 * v, 0.68 * w, 0.2 * v), 0.03 * w, 0.03 * w);
        p.setOpacity(1);
    }

    // Drawn after the icons and the tray so that it darkens them too.
    if (f.dimOpacity > 0) {
        p.setOpacity(f.dimOpacity);
        p.fillRect(screen, Qt::black);
        p.setOpacity(1);
    }
    // Lifts the clip before the back key is drawn: at 0.975 of the height it lies below the
    // screen, which ends at 0.955.
    p.restore();

    if (f.backKey) {
        if (f.glow > 0) {
            p.setPen(Qt::NoPen);
            p.setOpacity(0.25 * f.glow);
            p.setBrush(demoGold);
            p.drawEllipse(QPointF(0.5 * w, 0.975 * h), f.glowRadius, f.glowRadius);
            p.setOpacity(1);
        }
        QPen pen(f.chevronColor, 1.4);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(f.chevron, 3);
    }
}
