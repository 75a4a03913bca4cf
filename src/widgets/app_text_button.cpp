#include "widgets/app_text_button.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/density.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr qreal appTextButtonPadX = 2;
constexpr qreal appTextButtonPadY = 6;

}  // namespace

AppTextButton::AppTextButton(const QString& label, Action tap, QWidget* parent)
    : PressScale(0.96, parent), label_(label), color_(&AppColors::accent) {
    setMinimumTapSize(Density::tapTarget);
    setFocusRadius(10);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setTapAction(std::move(tap));
}

void AppTextButton::setLabel(const QString& label) {
    label_ = label;
    updateGeometry();
    update();
}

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
    return color_.token() ? base.withColor(color_.token()) : base.withColor(color_.resolve());
}

QSize AppTextButton::faceSizeHint() const {
    const AppTextStyle s = style();
    return {int(std::ceil(s.advance(label_) + 2 * appTextButtonPadX)), int(std::ceil(s.lineHeight() + 2 * appTextButtonPadY))};
}

QSize AppTextButton::faceMinimumSizeHint() const {
    const AppTextStyle s = style();
    return {int(std::ceil(s.advance(QStringLiteral("…")) + 2 * appTextButtonPadX)), int(std::ceil(s.lineHeight() + 2 * appTextButtonPadY))};
}

void AppTextButton::paintFace(QPainter& painter, const QRectF& face) {
    style().drawLine(painter, face.adjusted(appTextButtonPadX, appTextButtonPadY, -appTextButtonPadX, -appTextButtonPadY), label_, Qt::AlignCenter);
}
