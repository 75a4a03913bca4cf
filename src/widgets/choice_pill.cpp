#include "widgets/choice_pill.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "widgets/signal_bars.h"
#include "widgets/tween.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr int choicePillPadX = 16;
constexpr int barsGap = 8;

AppTextStyle labelStyle() { return AppText::labelStrong().withSize(13); }

}  // namespace

ChoicePill::ChoicePill(bool selected, const QString& label, std::optional<int> signalBars, bool dimmed, QWidget* parent)
    : QWidget(parent), selected_(selected), label_(label), dimmed_(dimmed),
      look_(new Tween(selected ? 1 : 0, lookDuration, Curves::linear(), this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (signalBars) bars_ = new SignalBars(*signalBars, &AppColors::online, this);
    connect(look_, &Tween::changed, this, qOverload<>(&QWidget::update));
}

void ChoicePill::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    look_->animateTo(selected ? 1 : 0, isVisible());
}

void ChoicePill::setDimmed(bool dimmed) {
    dimmed_ = dimmed;
    update();
}

QColor ChoicePill::labelColor() const {
    if (dimmed_) return AppColors::textMuted();
    return selected_ ? AppColors::accent() : AppColors::textPrimary();
}

QSize ChoicePill::sizeHint() const {
    qreal width = 2 * choicePillPadX + labelStyle().advance(label_);
    if (bars_) width += bars_->sizeHint().width() + barsGap;
    return {int(std::ceil(width)), height};
}

void ChoicePill::resizeEvent(QResizeEvent*) {
    if (bars_) {
        const QSize hint = bars_->sizeHint();
        bars_->setGeometry(choicePillPadX, (height - hint.height()) / 2, hint.width(), hint.height());
    }
}

void ChoicePill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal t = look_->value();
    const qreal borderWidth = 1 + 0.4 * t;
    const QColor border = AppColors::lerp(AppColors::border(), AppColors::withAlpha(AppColors::accent(), 0.6), t);
    const QColor fill = AppColors::withAlpha(AppColors::accentSoft(), AppColors::accentSoft().alphaF() * t);
    const QRectF box = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    const qreal radius = box.height() / 2;
    p.setPen(QPen(border, borderWidth));
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
    qreal left = choicePillPadX;
    if (bars_) left += bars_->sizeHint().width() + barsGap;
    labelStyle().withColor(labelColor()).drawLine(p, QRectF(left, 0, width() - left - choicePillPadX, height), label_);
}
