#include "widgets/app_chip.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/density.h"
#include "widgets/tween.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr qreal appChipPadX = 12;
constexpr qreal appChipPadY = 8;

}  // namespace

AppChip::AppChip(const QString& label, bool selected, Action tap, QWidget* parent)
    : PressScale(0.96, parent), label_(label), selected_(selected),
      look_(new Tween(selected ? 1 : 0, lookDuration, Curves::linear(), this)) {
    setMinimumTapSize(Density::tapTarget);
    setFocusRadius(99);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    PressScale::setSelected(selected);
    connect(look_, &Tween::changed, this, qOverload<>(&QWidget::update));
    setTapAction(std::move(tap));
}

void AppChip::setLabel(const QString& label) {
    label_ = label;
    updateGeometry();
    update();
}

void AppChip::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    PressScale::setSelected(selected);
    look_->animateTo(selected ? 1 : 0, isVisible());
}

QSize AppChip::faceSizeHint() const {
    const AppTextStyle style = AppText::chip();
    return {int(std::ceil(style.advance(label_) + 2 * appChipPadX)), int(std::ceil(style.lineHeight() + 2 * appChipPadY))};
}

void AppChip::paintFace(QPainter& painter, const QRectF& face) {
    const qreal t = look_->value();
    const QColor accent = AppColors::accent();
    const QColor fill = AppColors::lerp(AppColors::surface1(), AppColors::accentSoft(), t);
    const QColor border = AppColors::lerp(AppColors::divider(), AppColors::withAlpha(accent, 0.3), t);
    const QColor text = AppColors::lerp(AppColors::textSecondary(), accent, t);

    // A radius of 99 makes a pill of any chip; Qt clamps it to half the height.
    const qreal radius = std::min<qreal>(99, face.height() / 2);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    AppText::chip().withColor(text).drawLine(painter, face.adjusted(appChipPadX, appChipPadY, -appChipPadX, -appChipPadY), label_, Qt::AlignCenter);
}
