#include "widgets/destructive_button.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"

#include <QPainter>

#include <cmath>

DestructiveButton::DestructiveButton(const QString& label, Action tap, bool filled, QWidget* parent,
                                     const style::DestructiveButton& st)
    : PressScale(st.pressFactor, parent, *st.press), st_(st), label_(label), filled_(filled) {
    setHaptic(true);
    setFocusRadius(st.radius);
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
    return {int(std::ceil(AppText::buttonSm().advance(label_) + 2 * st_.borderWidth)), int(std::ceil(st_.height))};
}

void DestructiveButton::paintFace(QPainter& painter, const QRectF& face) {
    const QColor error = st_.color.resolve();
    const qreal radius = st_.radius;
    if (filled_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::fill(error));
        painter.drawRoundedRect(face, radius, radius);
    } else {
        const qreal half = st_.borderWidth / 2;
        painter.setPen(QPen(AppColors::withAlpha(error, st_.borderAlpha), st_.borderWidth));
        painter.setBrush(AppColors::withAlpha(error, st_.tintAlpha));
        painter.drawRoundedRect(face.adjusted(half, half, -half, -half), radius - half, radius - half);
    }
    const QColor text = filled_ ? st_.filledContent.resolve() : error;
    AppText::buttonSm().withColor(text).drawLine(painter, face, label_, Qt::AlignCenter);
}
