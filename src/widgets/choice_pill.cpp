/*
 * Paints the pill from one animated number, 0 for plain and 1 for selected, and places the
 * optional bars before the label. Changing the selection stores the new state at once and sends
 * the tween to its new end; each tween change repaints, so border and fill blend while the label
 * colour switches outright. The size hint, the bars' placement and the painting share the same
 * padding and gap, and must change together.
 */
#include "widgets/choice_pill.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "widgets/signal_bars.h"
#include "widgets/tween.h"

#include <QPainter>

#include <cmath>

namespace {

AppTextStyle labelStyle(const style::ChoicePill& st) { return AppText::labelStrong().withSize(st.labelSize); }

}  // namespace

// The style is kept by reference, so one passed in must outlive the pill. The tween starts at its
// end value, so a pill built selected does not animate in.
ChoicePill::ChoicePill(bool selected, const QString& label, std::optional<int> signalBars, bool dimmed, QWidget* parent,
                       const style::ChoicePill& st)
    : QWidget(parent), st_(st), selected_(selected), label_(label), dimmed_(dimmed),
      look_(new Tween(selected ? 1 : 0, st.lookDuration, Curves::linear(), this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (signalBars) bars_ = new SignalBars(*signalBars, st.bars, this);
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

void ChoicePill::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    updateGeometry();
    update();
}

QColor ChoicePill::labelColor() const {
    // Dimming wins over selection for the label only; border and fill still show the selection.
    if (dimmed_) return st_.dimmedLabel.resolve();
    return selected_ ? st_.selected.resolve() : st_.label.resolve();
}

QSize ChoicePill::sizeHint() const {
    qreal width = 2 * st_.paddingX + labelStyle(st_).advance(label_);
    if (bars_) width += bars_->sizeHint().width() + st_.barsGap;
    return {int(std::ceil(width)), st_.height};
}

void ChoicePill::resizeEvent(QResizeEvent*) {
    if (bars_) {
        const QSize hint = bars_->sizeHint();
        bars_->setGeometry(st_.paddingX, (st_.height - hint.height()) / 2, hint.width(), hint.height());
    }
}

void ChoicePill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal t = look_->value();
    const qreal borderWidth = st_.borderWidth + (st_.selectedBorderWidth - st_.borderWidth) * t;
    const QColor border =
        AppColors::lerp(st_.border.resolve(), AppColors::withAlpha(st_.selected.resolve(), st_.selectedBorderAlpha), t);
    const QColor selectedFill = st_.selectedFill.resolve();
    // Scales the fill's own alpha: 0.2 halfway through gives 0.1, and a plain pill has no fill.
    const QColor fill = AppColors::withAlpha(selectedFill, selectedFill.alphaF() * t);
    // The pen is centred on the outline, so half its width is inset to keep the border from being
    // cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    const qreal radius = box.height() / 2;
    p.setPen(QPen(border, borderWidth));
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
    qreal left = st_.paddingX;
    if (bars_) left += bars_->sizeHint().width() + st_.barsGap;
    labelStyle(st_).withColor(labelColor()).drawLine(p, QRectF(left, 0, width() - left - st_.paddingX, st_.height), label_);
}
