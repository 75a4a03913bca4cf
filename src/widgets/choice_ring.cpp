#include "widgets/choice_ring.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/icon_painter.h"

#include <QPainter>

ChoiceRing::ChoiceRing(bool selected, QWidget* parent) : QWidget(parent), selected_(selected) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ChoiceRing::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void ChoiceRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, side, side);
    if (selected_) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::fill(AppColors::accent()));
        p.drawEllipse(box);
        IconPainter::paint(p, AppIcons::check, QRectF(box.center() - QPointF(5.5, 5.5), QSizeF(11, 11)),
                           AppColors::onAccent(), 2.4);
    } else {
        p.setPen(QPen(AppColors::withAlpha(AppColors::textMuted(), 0.6), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
    }
}
