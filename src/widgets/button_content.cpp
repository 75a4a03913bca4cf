#include "widgets/button_content.h"

#include "theme/icon_painter.h"

#include <QPainter>

#include <cmath>

namespace {

qreal iconsWidth(const ButtonContent& c) {
    return (c.leading ? c.iconSize + c.gap : 0) + (c.trailing ? c.iconSize + c.gap : 0);
}

}  // namespace

qreal ButtonContent::naturalWidth() const { return iconsWidth(*this) + std::ceil(style.advance(label)); }

void ButtonContent::paint(QPainter& painter, const QRectF& box) const {
    const qreal icons = iconsWidth(*this);
    const qreal textWidth = std::min(std::max<qreal>(0, box.width() - icons), style.advance(label));
    qreal x = box.center().x() - (icons + textWidth) / 2;
    const qreal iconTop = box.center().y() - iconSize / 2;
    if (leading) {
        IconPainter::paint(painter, *leading, QRectF(x, iconTop, iconSize, iconSize), iconColor, iconStroke);
        x += iconSize + gap;
    }
    // A little slack: the width was measured on the unrounded advance.
    style.drawLine(painter, QRectF(x, box.top(), textWidth + 1, box.height()), label);
    x += textWidth;
    if (trailing) {
        x += gap;
        IconPainter::paint(painter, *trailing, QRectF(x, iconTop, iconSize, iconSize), iconColor, iconStroke);
    }
}
