#include "widgets/app_icon_button.h"

#include "theme/app_colors.h"
#include "theme/density.h"
#include "theme/icon_painter.h"

#include <QPainter>

#include <cmath>

AppIconButton::AppIconButton(const IconSpec& icon, Action tap, const QString& semanticLabel, qreal boxSize,
                             qreal iconSize, qreal radius, QWidget* parent)
    : PressScale(0.94, parent), icon_(&icon), boxSize_(boxSize), iconSize_(iconSize), radius_(radius),
      background_(&AppColors::surface2), border_(ColorRef(&AppColors::border)), iconColor_(&AppColors::textPrimary) {
    setSemanticLabel(semanticLabel);
    setMinimumTapSize(Density::tapTarget);
    setFocusRadius(radius);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTapAction(std::move(tap));
}

void AppIconButton::setIcon(const IconSpec& icon) {
    icon_ = &icon;
    update();
}

void AppIconButton::setBoxSize(qreal size) {
    boxSize_ = size;
    updateGeometry();
    update();
}

void AppIconButton::setIconSize(qreal size) {
    iconSize_ = size;
    update();
}

void AppIconButton::setRadius(qreal radius) {
    radius_ = radius;
    setFocusRadius(radius);
    update();
}

void AppIconButton::setBackground(ColorRef background) {
    background_ = background;
    update();
}

void AppIconButton::setBorderColor(std::optional<ColorRef> color) {
    border_ = color;
    update();
}

void AppIconButton::setIconColor(ColorRef color) {
    iconColor_ = color;
    update();
}

QSize AppIconButton::faceSizeHint() const {
    const int side = int(std::ceil(boxSize_));
    return {side, side};
}

void AppIconButton::paintFace(QPainter& painter, const QRectF& face) {
    const QColor background = background_.resolve();
    painter.setBrush(background);
    if (border_) {
        painter.setPen(QPen(border_->resolve(), 1));
        painter.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), radius_ - 0.5, radius_ - 0.5);
    } else {
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(face, radius_, radius_);
    }
    const QRectF iconBox(face.center().x() - iconSize_ / 2, face.center().y() - iconSize_ / 2, iconSize_, iconSize_);
    IconPainter::paint(painter, *icon_, iconBox, iconColor_.resolve(), std::nullopt, background);
}
