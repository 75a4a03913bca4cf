#include "widgets/back_chip.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/density.h"
#include "theme/icon_painter.h"

#include <QPainter>

BackChip::BackChip(Action onTap, QWidget* parent) : PressScale(0.94, parent) {
    setSemanticLabel(QStringLiteral("Back"));
    setMinimumTapSize(Density::tapTarget);
    setFocusRadius(12);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTapAction(std::move(onTap));
}

void BackChip::paintFace(QPainter& painter, const QRectF& face) {
    painter.setPen(QPen(AppColors::border(), 1));
    painter.setBrush(AppColors::surface1());
    painter.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
    IconPainter::paint(painter, AppIcons::chevronLeft, QRectF(face.center() - QPointF(8, 8), QSizeF(16, 16)),
                       AppColors::textPrimary());
}
