/*
 * Draws the circle, icon and caption inside the face that the press-scaling base hands over.
 * Pointer enter and leave set a hover flag that drives one tween, and the circle's scale, fill and
 * border are all read from that tween at paint time. The layout is measured from the resting
 * circle, so hovering moves neither the centre nor the caption.
 */
#include "widgets/circle_action.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/icon_painter.h"
#include "widgets/tween.h"

#include <QEnterEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

AppTextStyle captionStyle(qreal size) {
    return AppText::label().withSize(size).withColor(&AppColors::textPrimary);
}

}  // namespace

CircleAction::CircleAction(const IconSpec& icon, const QString& label, Action onTap, qreal size, QWidget* parent)
    : PressScale(pressShrink, parent), icon_(icon), label_(label), size_(size),
      hover_(new Tween(0, hoverDuration, Curves::easeOutCubic(), this)) {
    setHoverFill(false);
    setSemanticLabel(label);
    setFocusRadius(size / 2);
    setAccessibleName(label);
    setTapAction(std::move(onTap));
    connect(hover_, &Tween::changed, this, qOverload<>(&QWidget::update));
}

// Halfway through the hover this is 1 + 0.07 * 0.5 = 1.035.
qreal CircleAction::circleScale() const { return 1 + (hoverScale - 1) * hover_->value(); }
QColor CircleAction::circleFill() const { return AppColors::lerp(AppColors::surface1(), AppColors::surface3(), hover_->value()); }
QColor CircleAction::circleBorder() const { return AppColors::lerp(AppColors::border(), AppColors::textMuted(), hover_->value()); }

qreal CircleAction::captionSizeFor(qreal width) const {
    const qreal natural = captionStyle(captionSize).advance(label_);
    // An empty label has no advance, so it returns here before the division below.
    if (natural <= width || natural <= 0) return captionSize;
    // Assumes text width grows in step with font size: a caption 80 wide in a face of 60 gets 12.5
    // * 60 / 80 = 9.375. A negative width counts as 0.
    return captionSize * std::max<qreal>(0, width) / natural;
}

void CircleAction::paintFace(QPainter& painter, const QRectF& face) {
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal scaled = size_ * circleScale();
    // Uses the resting size, so the circle grows evenly about a fixed point. At the default 52 the
    // headroom is 1.82 rounded up to 2, which puts the centre 28 below the face's top.
    const QPointF centre(face.center().x(), face.top() + headroom() + size_ / 2);
    const QRectF circle(centre.x() - scaled / 2, centre.y() - scaled / 2, scaled, scaled);
    const QColor fill = circleFill();
    painter.setPen(QPen(circleBorder(), 1));
    painter.setBrush(fill);
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    const qreal icon = iconSize * circleScale();
    IconPainter::paint(painter, icon_, QRectF(centre.x() - icon / 2, centre.y() - icon / 2, icon, icon),
                       AppColors::textPrimary(), std::nullopt, fill);
    const AppTextStyle style = captionStyle(captionSizeFor(face.width()));
    const QRectF caption(face.left(), face.top() + headroom() + size_ + captionGap, face.width(), style.lineHeight());
    style.drawLine(painter, caption, label_, Qt::AlignHCenter | Qt::AlignVCenter);
}

QSize CircleAction::faceSizeHint() const {
    const AppTextStyle style = captionStyle(captionSize);
    // Reserves the hovered diameter, 55.64 at the default size, so growing needs no new layout.
    const qreal width = std::max(size_ * hoverScale, style.advance(label_));
    return {int(std::ceil(width)), int(std::ceil(headroom() + size_ + captionGap + style.lineHeight()))};
}

// The grown circle reaches this far above the resting one; the face keeps room for it, or the
// top of the circle, its border and the focus ring around the face would be cut while hovered.
qreal CircleAction::headroom() const { return std::ceil((hoverScale - 1) * size_ / 2); }

QSize CircleAction::faceMinimumSizeHint() const {
    const QSize hint = faceSizeHint();
    // The label is left out of the minimum width because the caption can shrink; the height still
    // allows for it at full size.
    return {int(std::ceil(size_ * hoverScale)), hint.height()};
}

void CircleAction::enterEvent(QEnterEvent* event) {
    PressScale::enterEvent(event);
    setHovered(true);
}

void CircleAction::leaveEvent(QEvent* event) {
    PressScale::leaveEvent(event);
    setHovered(false);
}

void CircleAction::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    hover_->animateTo(hovered ? 1 : 0);
    update();
}
