#include "widgets/alert_banner.h"

#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

AlertBanner::AlertBanner(const QString& title, const QString& message, ColorRef color, Action onTap, QWidget* parent)
    : PressScale(0.99, parent), title_(title), message_(message), color_(color) {
    setFocusRadius(10);
    setHoverFill(false);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(0);
    row->addSpacing(8 + 10);   // the dot is painted with the box
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(new StyledText(title, [] { return AppText::labelStrong().withHeight(1.3); }, true));
    texts->addWidget(new StyledText(message, [] { return AppText::caption(); }, true));
    row->addLayout(texts, 1);
    row->addWidget(new AppIcon(AppIcons::chevronRight, 15, &AppColors::textMuted));
    setContent(content);
    setTapAction(std::move(onTap));
}

void AlertBanner::paintFace(QPainter& painter, const QRectF& face) {
    const QColor color = color_.resolve();
    painter.setPen(QPen(AppColors::withAlpha(color, 0.22), 1));
    painter.setBrush(AppColors::withAlpha(color, 0.09));
    painter.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 13.5, 13.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(face.left() + 14, face.center().y() - 4, 8, 8));
}
