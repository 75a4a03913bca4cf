/*
 * Shows a label as a button whose size comes from the text. The size hints and the painting go
 * through style(), which combines the text style with the colour, so what is measured is what gets
 * drawn. Setters that can change the measure also call updateGeometry.
 */
#include "widgets/app_text_button.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/density.h"

#include <QPainter>

#include <cmath>

AppTextButton::AppTextButton(const QString& label, Action tap, QWidget* parent, const style::TextButton& st)
    : PressScale(st.pressFactor, parent, *st.press), st_(st), label_(label) {
    setMinimumTapSize(Density::tapTarget);
    setFocusRadius(st.focusRadius);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setTapAction(std::move(tap));
}

void AppTextButton::setLabel(const QString& label) {
    label_ = label;
    updateGeometry();
    update();
}

// A colour does not alter the text's measure, so a repaint is enough here.
void AppTextButton::setColor(ColorRef color) {
    color_ = color;
    update();
}

void AppTextButton::setTextStyle(std::optional<AppTextStyle> style) {
    style_ = std::move(style);
    updateGeometry();
    update();
}

AppTextStyle AppTextButton::style() const {
    const AppTextStyle base = style_.value_or(AppText::labelStrong());
    const ColorRef color = color_.value_or(st_.color);
    // A colour that has a token is passed on as that token; one without is resolved at this call.
    return color.token() ? base.withColor(color.token()) : base.withColor(color.resolve());
}

QSize AppTextButton::faceSizeHint() const {
    const AppTextStyle s = style();
    return {int(std::ceil(s.advance(label_) + 2 * st_.paddingX)), int(std::ceil(s.lineHeight() + 2 * st_.paddingY))};
}

// A layout may squeeze the button down to one ellipsis plus padding; the height stays that of the
// full label.
QSize AppTextButton::faceMinimumSizeHint() const {
    const AppTextStyle s = style();
    return {int(std::ceil(s.advance(QStringLiteral("…")) + 2 * st_.paddingX)), int(std::ceil(s.lineHeight() + 2 * st_.paddingY))};
}

void AppTextButton::paintFace(QPainter& painter, const QRectF& face) {
    style().drawLine(painter, face.adjusted(st_.paddingX, st_.paddingY, -st_.paddingX, -st_.paddingY), label_, Qt::AlignCenter);
}
