#include "widgets/view_all_row.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr int viewAllRowPadX = 16;
constexpr int minHeight = 46;
constexpr qreal chevron = 14;
constexpr qreal gap = 6;

AppTextStyle rowStyle() { return AppText::labelStrong().withColor(&AppColors::accent); }

}  // namespace

ViewAllRow::ViewAllRow(int count, Action onTap, QWidget* parent) : PressScale(0.99, parent), count_(count) {
    setFocusRadius(10);
    setFocusGap(-2);
    setSemanticLabel(text());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTapAction(std::move(onTap));
}

QString ViewAllRow::text() const { return QStringLiteral("View all ") + QString::number(count_); }

QSize ViewAllRow::faceSizeHint() const {
    return {int(std::ceil(2 * viewAllRowPadX + rowStyle().advance(text()) + gap + chevron)), minHeight};
}

void ViewAllRow::paintFace(QPainter& painter, const QRectF& face) {
    const QRectF icon(face.right() - viewAllRowPadX - chevron, face.center().y() - chevron / 2, chevron, chevron);
    IconPainter::paint(painter, AppIcons::chevronRight, icon, AppColors::accent());
    rowStyle().drawLine(painter, QRectF(face.left() + viewAllRowPadX, face.top(), icon.left() - gap - face.left() - viewAllRowPadX, face.height()),
                     text(), Qt::AlignRight | Qt::AlignVCenter);
}
