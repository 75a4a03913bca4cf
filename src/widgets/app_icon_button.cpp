#include "widgets/app_icon_button.h"

#include "theme/app_colors.h"
#include "theme/density.h"
#include "theme/icon_painter.h"

#include <QPainter>

#include <cmath>

AppIconButton::AppIconButton(const IconSpec& icon, Action tap, const QString& semanticLabel,
                             std::optional<qreal> boxSize, std::optional<qreal> iconSize, std::optional<qreal> radius,
                             QWidget* parent, const style::IconButton& st)
    : PressScale(st.pressFactor, parent, *st.press), st_(st), icon_(&icon), boxSize_(boxSize.value_or(st.boxSize)),
      iconSize_(iconSize.value_or(st.iconSize)), radius_(radius.value_or(st.radius)), border_(st.border) {
    setSemanticLabel(semanticLabel);
    setMinimumTapSize(Density::tapTarget);
    setFocusRadius(radius_);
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
    const QColor background = background_.value_or(st_.background).resolve();
    painter.setBrush(background);
    if (border_) {
        const qreal half = st_.borderWidth / 2;
        painter.setPen(QPen(border_->resolve(), st_.borderWidth));
        painter.drawRoundedRect(face.adjusted(half, half, -half, -half), radius_ - half, radius_ - half);
    } else {
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(face, radius_, radius_);
    }
    const QRectF iconBox(face.center().x() - iconSize_ / 2, face.center().y() - iconSize_ / 2, iconSize_, iconSize_);
    IconPainter::paint(painter, *icon_, iconBox, iconColor_.value_or(st_.icon).resolve(), std::nullopt, background);
}
