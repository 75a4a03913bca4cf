/*
 * Draws the mark in one of two ways from a single flag and repaints at once when it flips, with no
 * animation between.
 */
#include "widgets/choice_ring.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/icon_painter.h"

#include <QPainter>

ChoiceRing::ChoiceRing(bool selected, QWidget* parent, const style::ChoiceRing& st)
    : QWidget(parent), st_(st), selected_(selected) {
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
    // Sized from the style, as the size hint is, so the fixed size policy keeps widget and drawing
    // equal.
    const QRectF box(0, 0, st_.side, st_.side);
    if (selected_) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::fill(st_.selected.resolve()));
        p.drawEllipse(box);
        const qreal check = st_.check;
        IconPainter::paint(p, AppIcons::check, QRectF(box.center() - QPointF(check / 2, check / 2), QSizeF(check, check)),
                           st_.checkColor.resolve(), st_.checkStroke);
    } else {
        // Insetting by half the pen width keeps the ring's outer edge on the box, level with the
        // filled circle, which has no pen.
        const qreal half = st_.ringWidth / 2;
        p.setPen(QPen(AppColors::withAlpha(st_.ring.resolve(), st_.ringAlpha), st_.ringWidth));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box.adjusted(half, half, -half, -half));
    }
}
