#include "phones/grid_action.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"

#include <QPainter>

GridAction::GridAction(const IconSpec& icon, const QString& label, Action tap, QWidget* parent)
    : PressScale(0.97, parent), icon_(icon), label_(label) {
    setSemanticLabel(label);
    setHoverFill(true);
    setFocusRadius(radius);
    setTapAction(std::move(tap));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GridAction::setValue(std::optional<QString> value, std::optional<ColorRef> color) {
    value_ = std::move(value);
    valueColor_ = color;
    setSemanticLabel(value_ ? label_ + QStringLiteral(": ") + *value_ : label_);
    update();
}

QColor GridAction::valueColor() const { return valueColor_ ? valueColor_->resolve() : AppColors::textSecondary(); }

QSize GridAction::faceSizeHint() const { return {140, height}; }

void GridAction::paintFace(QPainter& p, const QRectF& face) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::border(), 1));
    p.setBrush(AppColors::surface2());
    p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    const QRectF inner = face.adjusted(padding, padding, -padding, -padding);
    IconPainter::paint(p, icon_, QRectF(inner.topLeft(), QSizeF(iconSize, iconSize)), AppColors::textSecondary());
    const AppTextStyle labelStyle = AppText::labelStrong().withColor(&AppColors::textPrimary);
    const qreal labelTop = inner.top() + iconSize + 6;
    labelStyle.drawLine(p, QRectF(inner.left(), labelTop, inner.width(), labelStyle.lineHeight()), label_);
    if (!value_) return;
    const AppTextStyle valueStyle = AppText::bodyXs().withColor(valueColor());
    valueStyle.drawLine(p, QRectF(inner.left(), labelTop + labelStyle.lineHeight(), inner.width(), valueStyle.lineHeight()),
                        *value_);
}
