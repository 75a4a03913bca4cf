#include "widgets/secondary_button.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/button_content.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr qreal sidePadding = 21;

}  // namespace

SecondaryButton::SecondaryButton(const QString& label, Action tap, QWidget* parent)
    : PressScale(0.97, parent), label_(label), background_(&AppColors::surface3) {
    setFocusRadius(radius_);
    relayout();
    setTapAction(std::move(tap));
}

void SecondaryButton::setLabel(const QString& label) {
    label_ = label;
    relayout();
}

void SecondaryButton::setIcon(const IconSpec* icon) {
    icon_ = icon;
    relayout();
}

void SecondaryButton::setButtonHeight(qreal height) {
    height_ = height;
    relayout();
}

void SecondaryButton::setRadius(qreal radius) {
    radius_ = radius;
    setFocusRadius(radius);
    update();
}

void SecondaryButton::setFullWidth(bool fullWidth) {
    fullWidth_ = fullWidth;
    relayout();
}

void SecondaryButton::setBackground(ColorRef background) {
    background_ = background;
    update();
}

void SecondaryButton::relayout() {
    setSizePolicy(fullWidth_ ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

ButtonContent SecondaryButton::content() const {
    ButtonContent content;
    content.label = label_;
    content.style = AppText::button();
    content.leading = icon_;
    content.iconColor = AppColors::textPrimary();
    content.gap = 8;
    return content;
}

QSize SecondaryButton::faceSizeHint() const {
    const qreal width = 2 + (fullWidth_ ? 0 : 2 * sidePadding) + content().naturalWidth();
    return {int(std::ceil(width)), int(std::ceil(height_))};
}

void SecondaryButton::paintFace(QPainter& painter, const QRectF& face) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::litBorder(AppColors::border(), AppColors::edgeLitStrong()));
    painter.drawRoundedRect(face, radius_, radius_);

    const QRectF inner = face.adjusted(1, 1, -1, -1);
    const qreal innerRadius = std::max<qreal>(0, radius_ - 1);
    painter.setBrush(AppColors::sheen(background_.resolve(), 0.05));
    painter.drawRoundedRect(inner, innerRadius, innerRadius);

    const QRectF row = fullWidth_ ? inner : inner.adjusted(sidePadding, 0, -sidePadding, 0);
    content().paint(painter, row);
}
