/*
 * Paints a button in one of three looks and sizes it from its label. The disabled look is chosen
 * before the filled flag is read, so a disabled button looks the same filled or tinted. Tapping,
 * focus and press handling come from PressScale.
 */
#include "widgets/destructive_button.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"

#include <QPainter>

#include <cmath>

// The style is held by reference, so one passed in must outlive the button.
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

// Rounded up, so that a label of fractional width is not cut; paintFace() takes off the same
// inset.
QSize DestructiveButton::faceSizeHint() const {
    const qreal inset = st_.borderWidth + st_.sidePadding;
    return {int(std::ceil(AppText::buttonSm().advance(label_) + 2 * inset)), int(std::ceil(st_.height))};
}

void DestructiveButton::paintFace(QPainter& painter, const QRectF& face) {
    const QColor error = st_.color.resolve();
    const qreal radius = st_.radius;
    const qreal half = st_.borderWidth / 2;
    // The pen is centred on its path, so the path moves in by half the border and its radius
    // shrinks alike: a 2 px border with radius 14 is drawn 1 px in with radius 13.
    const QRectF edge = face.adjusted(half, half, -half, -half);
    QColor text;
    if (!isPressEnabled()) {
        painter.setPen(QPen(st_.disabled.edge(error), st_.borderWidth));
        painter.setBrush(st_.disabled.face(error));
        painter.drawRoundedRect(edge, radius - half, radius - half);
        text = st_.disabled.content.resolve();
    } else if (filled_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::fill(error));
        painter.drawRoundedRect(face, radius, radius);
        text = st_.filledContent.resolve();
    } else {
        painter.setPen(QPen(AppColors::withAlpha(error, st_.borderAlpha), st_.borderWidth));
        painter.setBrush(AppColors::withAlpha(error, st_.tintAlpha));
        painter.drawRoundedRect(edge, radius - half, radius - half);
        text = error;
    }
    const qreal inset = st_.borderWidth + st_.sidePadding;
    AppText::buttonSm().withColor(text).drawLine(painter, face.adjusted(inset, 0, -inset, 0), label_, Qt::AlignCenter);
}
