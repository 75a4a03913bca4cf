#include "widgets/back_chip.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/density.h"
#include "theme/icon_painter.h"

#include <QPainter>

BackChip::BackChip(Action onTap, QWidget* parent, const style::BackChip& st)
    : PressScale(st.pressFactor, parent, *st.press), st_(st) {
    setSemanticLabel(QStringLiteral("Back"));
    setMinimumTapSize(Density::tapTarget);
    setFocusRadius(st.radius);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTapAction(std::move(onTap));
}

void BackChip::paintFace(QPainter& painter, const QRectF& face) {
    const qreal half = st_.borderWidth / 2;
    painter.setPen(QPen(st_.border.resolve(), st_.borderWidth));
    painter.setBrush(st_.fill.resolve());
    painter.drawRoundedRect(face.adjusted(half, half, -half, -half), st_.radius - half, st_.radius - half);
    const qreal icon = st_.icon;
    IconPainter::paint(painter, AppIcons::chevronLeft, QRectF(face.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                       st_.iconColor.resolve());
}
