#include "widgets/app_chip.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/density.h"
#include "widgets/tween.h"

#include <QPainter>

#include <cmath>

AppChip::AppChip(const QString& label, bool selected, Action tap, QWidget* parent, const style::Chip& st)
    : PressScale(st.pressFactor, parent, *st.press), st_(st), label_(label), selected_(selected),
      look_(new Tween(selected ? 1 : 0, st.lookDuration, Curves::linear(), this)) {
    setMinimumTapSize(Density::tapTarget);
    setFocusRadius(st.radius);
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
    return {int(std::ceil(style.advance(label_) + 2 * st_.paddingX)), int(std::ceil(style.lineHeight() + 2 * st_.paddingY))};
}

void AppChip::paintFace(QPainter& painter, const QRectF& face) {
    const qreal t = look_->value();
    const QColor selected = st_.selectedColor.resolve();
    const QColor fill = AppColors::lerp(st_.fill.resolve(), st_.selectedFill.resolve(), t);
    const QColor border = AppColors::lerp(st_.border.resolve(), AppColors::withAlpha(selected, st_.selectedBorderAlpha), t);
    const QColor text = AppColors::lerp(st_.label.resolve(), selected, t);

    // A radius past half the height makes a pill of any chip; Qt clamps it to half the height.
    const qreal radius = std::min<qreal>(st_.radius, face.height() / 2);
    const qreal half = st_.borderWidth / 2;
    painter.setPen(QPen(border, st_.borderWidth));
    painter.setBrush(fill);
    painter.drawRoundedRect(face.adjusted(half, half, -half, -half), radius - half, radius - half);
    AppText::chip().withColor(text).drawLine(painter, face.adjusted(st_.paddingX, st_.paddingY, -st_.paddingX, -st_.paddingY), label_, Qt::AlignCenter);
}
