/*
 * Draws a filled button as two stacked faces, a disabled one and a coloured one, blended by the
 * usable_ tween between 0 and 1. A state refresh ends in stateRefreshed(), which sends the tween
 * towards the usable state and tells the shadow whether it is wanted. Text colour, face and shadow
 * all read usableLook(), so they change together. Setters that can change the size go through
 * relayout(), while colours only repaint.
 */
#include "widgets/primary_button.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/shadows.h"
#include "widgets/button_content.h"
#include "widgets/halo.h"
#include "widgets/tween.h"

#include <QPainter>

#include <cmath>

// The style is kept by reference and must outlive the button; its press must not be null, as it is
// dereferenced for the base class.
PrimaryButton::PrimaryButton(const QString& label, Action tap, QWidget* parent, const style::PrimaryButton& st)
    : PressScale(st.pressFactor, parent, *st.press), st_(st), label_(label), height_(st.height), radius_(st.radius),
      usable_(new Tween(1, st.usableDuration, Curves::linear(), this)) {
    setHaptic(true);
    setFocusRadius(radius_);
    connect(usable_, &Tween::changed, this, [this] {
        update();
        // The shadow is a widget of its own, which the button's update() doesn't repaint, and it
        // may not exist yet.
        if (shadow_) shadow_->update();
    });
    relayout();
    setTapAction(std::move(tap));
}

void PrimaryButton::setLabel(const QString& label) {
    label_ = label;
    relayout();
}

// The icon is kept as a bare pointer and must outlive its use here; null, the initial value, means
// no icon.
void PrimaryButton::setLeadingIcon(const IconSpec* icon) {
    leading_ = icon;
    relayout();
}

void PrimaryButton::setTrailingIcon(const IconSpec* icon) {
    trailing_ = icon;
    relayout();
}

void PrimaryButton::setButtonHeight(qreal height) {
    height_ = height;
    relayout();
}

void PrimaryButton::setRadius(qreal radius) {
    radius_ = radius;
    // PressScale keeps a separate radius for the focus ring, so both have to be set together.
    setFocusRadius(radius);
    update();
}

void PrimaryButton::setFullWidth(bool fullWidth) {
    fullWidth_ = fullWidth;
    relayout();
}

void PrimaryButton::setColor(ColorRef color) {
    color_ = color;
    update();
}

void PrimaryButton::setContentColor(ColorRef color) {
    content_ = color;
    update();
}

void PrimaryButton::setTextStyle(std::optional<AppTextStyle> style) {
    style_ = std::move(style);
    relayout();
}

qreal PrimaryButton::usableLook() const { return usable_->value(); }

AppTextStyle PrimaryButton::textStyle() const {
    const AppTextStyle base = style_.value_or(AppText::buttonLg());
    const qreal usable = usableLook();
    if (usable >= 1) return base.withColor(contentColor());
    if (usable <= 0) return base.withColor(st_.disabled.content);
    return base.withColor(AppColors::lerp(st_.disabled.content.resolve(), contentColor().resolve(), usable));
}

// Expanding takes the width a layout offers, Maximum treats the hint as the upper limit.
// updateGeometry() is needed even when the policy stays the same, because a new label or height
// changes the hint.
void PrimaryButton::relayout() {
    setSizePolicy(fullWidth_ ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

// Built afresh for measuring and for painting, so both use the current values. It hides
// PressScale::content(), which returns a child widget.
ButtonContent PrimaryButton::content() const {
    ButtonContent content;
    content.label = label_;
    content.style = textStyle();
    content.leading = leading_;
    content.trailing = trailing_;
    content.iconColor = content.style.color;
    content.iconSize = st_.iconSize;
    content.iconStroke = st_.iconStroke;
    content.gap = st_.iconGap;
    return content;
}

QSize PrimaryButton::faceSizeHint() const {
    // The padding counts full width too: a layout that gives the button its hint (centred in a
    // column, squeezed in a row) must not press the label against the rim.
    const qreal width = 2 * st_.rimWidth + 2 * st_.sidePadding + content().naturalWidth();
    // Rounded up so that the label loses no fraction: a rim of 1, padding of 20 and content of
    // 80.3 make 122.3, hence 123.
    return {int(std::ceil(width)), int(std::ceil(height_))};
}

void PrimaryButton::stateRefreshed() {
    usable_->animateTo(isUsable() ? 1 : 0, isVisible());
    ensureShadow();
    if (shadow_) shadow_->setWanted(isUsable());
}

// A button built without a parent gets its shadow here at the latest, and a new shadow has to be
// told whether it is wanted.
void PrimaryButton::showEvent(QShowEvent* event) {
    PressScale::showEvent(event);
    ensureShadow();
    if (shadow_) shadow_->setWanted(isUsable());
}

void PrimaryButton::ensureShadow() {
    // The halo needs a parent to live in. Should an ancestor delete it, shadow_ turns null and the
    // next call makes another.
    if (shadow_ || !parentWidget()) return;
    shadow_ = new Halo(this, Halo::Layer::below, Shadows::extent(Shadows::control()),
                       [this](QPainter& painter, const QRectF& target) {
                           // The shadow belongs to the face: it shrinks and fades with it.
                           const QRectF face = faceRect().translated(target.topLeft());
                           const qreal scale = currentScale();
                           // Scales about the face's centre, not the origin: with the centre at x
                           // 50 and a scale of 0.9, the edge at 0 moves to 5.
                           painter.translate(face.center());
                           painter.scale(scale, scale);
                           painter.translate(-face.center());
                           painter.setOpacity(currentOpacity() * usableLook());
                           Shadows::paint(painter, Shadows::control(), face, radius_);
                       });
    // With the shadow as receiver, the connection ends when the shadow is deleted.
    connect(this, &PressScale::feedbackChanged, shadow_.data(), qOverload<>(&QWidget::update));
}

void PrimaryButton::paintShell(QPainter& painter, const QRectF& face, const QBrush& rim, const QBrush& fill) const {
    painter.setPen(Qt::NoPen);
    painter.setBrush(rim);
    painter.drawRoundedRect(face, radius_, radius_);
    const qreal width = st_.rimWidth;
    const QRectF inner = face.adjusted(width, width, -width, -width);
    // Taking the rim off the radius keeps both curves concentric, 12 with a rim of 1 giving 11; a
    // rim thicker than the radius gives square corners, not a negative radius.
    const qreal innerRadius = std::max<qreal>(0, radius_ - width);
    painter.setBrush(fill);
    painter.drawRoundedRect(inner, innerRadius, innerRadius);
}

void PrimaryButton::paintFace(QPainter& painter, const QRectF& face) {
    const qreal usable = usableLook();
    // Both faces are opaque: the coloured one laid over the steeped one at `usable` blends them.
    const QColor color = PrimaryButton::color().resolve();
    if (usable < 1) {
        paintShell(painter, face, st_.disabled.edge(color), st_.disabled.face(color));
    }
    if (usable > 0) {
        // Multiplied into the opacity already set, and restored afterwards so that the label isn't
        // faded a second time.
        const qreal opacity = painter.opacity();
        painter.setOpacity(opacity * usable);
        QLinearGradient lit(0.5, 0, 0.5, 1);
        // The gradient's coordinates are fractions of the shape drawn, so it runs from top to
        // bottom at any button size.
        lit.setCoordinateMode(QGradient::ObjectMode);
        lit.setColorAt(0, AppColors::lift(color, st_.rimLift));
        lit.setColorAt(1, color);
        paintShell(painter, face, lit, AppColors::fill(color));
        painter.setOpacity(opacity);
    }
    // Drawn once over both faces, since its colour is already blended; the inset matches the
    // padding counted in faceSizeHint().
    const qreal inset = st_.rimWidth + st_.sidePadding;
    content().paint(painter, face.adjusted(inset, st_.rimWidth, -inset, -st_.rimWidth));
}
