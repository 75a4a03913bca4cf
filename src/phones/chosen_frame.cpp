/*
 * Paints a rounded accent mark behind a child widget, its strength driven by a single tween:
 * setChosen sets the tween's target, each change repaints, and paintEvent scales both fill and
 * border by the current value.
 */
#include "phones/chosen_frame.h"

#include "theme/app_colors.h"
#include "theme/curves.h"
#include "widgets/tween.h"

#include <QPainter>

ChosenFrame::ChosenFrame(QWidget* child, QWidget* parent)
    : SingleChildFrame(child, parent), mark_(new Tween(0, duration, Curves::easeOut(), this)) {
    connect(mark_, &Tween::changed, this, qOverload<>(&QWidget::update));
    // The tile's own top padding is room enough above it.
    setContentsMargins(inset, 0, inset, inset);
}

void ChosenFrame::setChosen(bool chosen) {
    if (chosen == chosen_) return;
    chosen_ = chosen;
    mark_->animateTo(chosen ? 1 : 0, isVisible());
}

qreal ChosenFrame::shown() const { return mark_->value(); }

void ChosenFrame::paintEvent(QPaintEvent*) {
    const qreal t = mark_->value();
    if (t <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = AppColors::accentSoft();
    fill.setAlphaF(fill.alphaF() * t);
    p.setBrush(fill);
    p.setPen(QPen(AppColors::withAlpha(AppColors::accent(), borderAlpha * t), 1));
    // Half a pixel in on each side puts the 1-wide pen on pixel centres, so the border is not cut
    // at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}
