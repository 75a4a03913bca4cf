/*
 * Paints a rounded track and, clipped to it, a gradient bar. A new value is stored and shown at
 * the next paint, while a new colour restarts the tween, whose every change asks for a repaint
 * that mixes the two colour ends anew.
 */
#include "widgets/meter_bar.h"

#include "theme/curves.h"
#include "widgets/tween.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

MeterBar::MeterBar(qreal value, qreal height, ColorRef color, QWidget* parent, const style::MeterBar& st)
    : QWidget(parent), st_(st), value_(value), height_(height), from_(color), to_(color),
      blend_(new Tween(1, st.colorDuration, Curves::easeOutCubic(), this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(blend_, &Tween::changed, this, qOverload<>(&QWidget::update));
}

void MeterBar::setValue(qreal value) {
    if (value == value_) return;
    value_ = value;
    update();
}

void MeterBar::setColor(ColorRef color) {
    if (color == to_) return;
    // Read before to_ and the tween change: a colour set halfway through a blend then starts from
    // the mix on display, without a jump.
    from_ = currentColor();
    to_ = color;
    blend_->jumpTo(0);
    blend_->animateTo(1, isVisible());
}

QColor MeterBar::currentColor() const {
    return AppColors::lerp(from_.resolve(), to_.resolve(), blend_->value());
}

qreal MeterBar::barWidth() const {
    // NaN would pass through the clamp, so a value that is not finite counts as 0. At width 200,
    // 0.25 gives 50 and 1.4 gives the full 200.
    const qreal fraction = std::isfinite(value_) ? std::clamp<qreal>(value_, 0, 1) : 0;
    return fraction * width();
}

QSize MeterBar::sizeHint() const { return {100, int(std::ceil(height_))}; }

void MeterBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), height_);
    QPainterPath pill;
    pill.addRoundedRect(track, height_ / 2, height_ / 2);
    // The clip rounds the bar's left end along with the track, and its right end where it reaches
    // the track's curve.
    p.setClipPath(pill);
    p.fillRect(track, st_.track.resolve());
    const qreal bar = barWidth();
    if (bar <= 0) return;
    const QColor color = currentColor();
    QLinearGradient fill(0, 0, bar, 0);
    fill.setColorAt(0, color);
    fill.setColorAt(1, AppColors::lift(color, st_.lift));
    p.fillRect(QRectF(0, 0, bar, height_), fill);
}
