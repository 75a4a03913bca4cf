#include "widgets/destructive_button.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"

#include <QPainter>

#include <cmath>

DestructiveButton::DestructiveButton(const QString& label, Action tap, bool filled, QWidget* parent)
    : PressScale(0.97, parent), label_(label), filled_(filled) {
    setHaptic(true);
    setFocusRadius(radius);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTapAction(std::move(tap));
}

void DestructiveButton::setLabel(const QString& label) {
    label_ = label;
    updateGeometry();
    update();
}

void DestructiveButton::setFilled(bool filled) {
    filled_ = filled;
    update();
}

QSize DestructiveButton::faceSizeHint() const {
    return {int(std::ceil(AppText::buttonSm().advance(label_))) + 2, int(height)};
}

void DestructiveButton::paintFace(QPainter& painter, const QRectF& face) {
    const QColor error = AppColors::error();
    if (filled_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::fill(error));
        painter.drawRoundedRect(face, radius, radius);
    } else {
        painter.setPen(QPen(AppColors::withAlpha(error, 0.3), 1));
        painter.setBrush(AppColors::withAlpha(error, 0.13));
        painter.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    }
    const QColor text = filled_ ? AppColors::onAccent() : error;
    AppText::buttonSm().withColor(text).drawLine(painter, face, label_, Qt::AlignCenter);
}
