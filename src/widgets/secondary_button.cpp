/*
 * Draws a button face as two nested rounded rectangles with the label and icon on top, leaving the
 * press handling to PressScale. Setters that can change the size or size policy go through
 * relayout(), while those for the radius and background only repaint. Measuring and painting both
 * build a fresh ButtonContent from the current fields, so neither can use an outdated label or
 * icon.
 */
#include "widgets/secondary_button.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/button_content.h"

#include <QPainter>

#include <cmath>

SecondaryButton::SecondaryButton(const QString& label, Action tap, QWidget* parent, const style::SecondaryButton& st)
    : PressScale(st.pressFactor, parent, *st.press), st_(st), label_(label), height_(st.height), radius_(st.radius) {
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

// The radius plays no part in the size hint, so a repaint is enough; the focus ring's radius has
// to be kept equal by hand.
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

// Expanding takes the spare width; Maximum lets a layout shrink the button below its hint but not
// stretch it past. The parent layout asks for the hint again only after updateGeometry().
void SecondaryButton::relayout() {
    setSizePolicy(fullWidth_ ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

ButtonContent SecondaryButton::content() const {
    ButtonContent content;
    content.label = label_;
    // A style colour that has a token is passed on as that token; any other is resolved to a plain
    // colour first.
    content.style = st_.content.token() ? AppText::button().withColor(st_.content.token())
                                        : AppText::button().withColor(st_.content.resolve());
    content.leading = icon_;
    content.iconColor = st_.content.resolve();
    content.iconSize = st_.iconSize;
    content.gap = st_.iconGap;
    return content;
}

QSize SecondaryButton::faceSizeHint() const {
    // The padding counts full width too: a layout that gives the button its hint (centred in a
    // column, squeezed in a row) must not press the label against the rim.
    const qreal width = 2 * st_.rimWidth + 2 * st_.sidePadding + content().naturalWidth();
    return {int(std::ceil(width)), int(std::ceil(height_))};
}

// The rim is a full fill that the inner face then covers except for a ring, so a translucent
// background would let the rim's colour through.
void SecondaryButton::paintFace(QPainter& painter, const QRectF& face) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::litBorder(st_.rim.resolve(), st_.rimEdge.resolve()));
    painter.drawRoundedRect(face, radius_, radius_);

    const qreal rim = st_.rimWidth;
    const QRectF inner = face.adjusted(rim, rim, -rim, -rim);
    // Taking the rim off the radius keeps the ring even round the corners: radius 8 with rim 1
    // gives 7. A rim wider than the radius gives square inner corners.
    const qreal innerRadius = std::max<qreal>(0, radius_ - rim);
    painter.setBrush(AppColors::sheen(background_.value_or(st_.background).resolve(), st_.faceSheen));
    painter.drawRoundedRect(inner, innerRadius, innerRadius);

    // Rim plus side padding on both sides is the same allowance faceSizeHint() adds.
    content().paint(painter, inner.adjusted(st_.sidePadding, 0, -st_.sidePadding, 0));
}
