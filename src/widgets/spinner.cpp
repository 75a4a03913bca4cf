/*
 * Draws a full circle of track and a quarter arc over it, turned by a looping animation. The
 * animation runs from the show event to the hide event. Its values only ask for a repaint;
 * paintEvent reads the angle back from it, so the widget stores none of its own.
 */
#include "widgets/spinner.h"

#include "theme/app_colors.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

// The style is kept by reference, so it must outlive the widget.
Spinner::Spinner(qreal size, ColorRef color, std::optional<ColorRef> track, QWidget* parent, const style::Spinner& st)
    : QWidget(parent), st_(st), size_(size), color_(color), track_(track), rotation_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    rotation_->setDuration(int(st.turn.count()));
    // 0 and 360 degrees draw the same picture, so the endless loop wraps without a jump.
    rotation_->setStartValue(0.0);
    rotation_->setEndValue(360.0);
    rotation_->setLoopCount(-1);
    connect(rotation_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void Spinner::setColors(ColorRef color, std::optional<ColorRef> track) {
    if (color == color_ && track == track_) return;
    color_ = color;
    track_ = track;
    update();
}

qreal Spinner::angle() const { return rotation_->currentValue().toReal(); }
bool Spinner::isTurning() const { return rotation_->state() == QAbstractAnimation::Running; }

QSize Spinner::sizeHint() const { return {int(std::ceil(size_)), int(std::ceil(size_))}; }

void Spinner::showEvent(QShowEvent*) { rotation_->start(); }
void Spinner::hideEvent(QHideEvent*) { rotation_->stop(); }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = color_.resolve();
    // With no track given, the arc's colour is thinned: an alpha of 0.5 and a trackAlpha of 0.2
    // give 0.1.
    const QColor track = track_ ? track_->resolve() : AppColors::withAlpha(color, color.alphaF() * st_.trackAlpha);
    // The pen straddles this outline, so an inset below half the stroke would let the widget's
    // edge clip the ring.
    const QRectF box = QRectF(0, 0, size_, size_).adjusted(st_.inset, st_.inset, -st_.inset, -st_.inset);
    p.translate(box.center());
    p.rotate(angle());
    p.translate(-box.center());
    QPen pen(track, st_.stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawEllipse(box);
    pen.setColor(color);
    p.setPen(pen);
    // From the top, a quarter clockwise (Qt counts angles anticlockwise in 1/16 degrees).
    p.drawArc(box, 90 * 16, -90 * 16);
}
