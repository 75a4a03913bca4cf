#include "widgets/alert_banner.h"

#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

AlertBanner::AlertBanner(const QString& title, const QString& message, ColorRef color, Action onTap, QWidget* parent,
                         const style::AlertBanner& st)
    : PressScale(st.pressFactor, parent, *st.press), st_(st), title_(title), message_(message), color_(color) {
    setFocusRadius(st.focusRadius);
    setHoverFill(false);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(st.paddingX, st.paddingY, st.paddingX, st.paddingY);
    row->setSpacing(0);
    row->addSpacing(int(std::ceil(st.dot)) + st.dotGap);   // the dot is painted with the box
    auto* texts = new QVBoxLayout;
    texts->setSpacing(st.titleGap);
    titleText_ = new StyledText(title, [&st] { return AppText::labelStrong().withHeight(st.titleLineHeight); }, true);
    texts->addWidget(titleText_);
    messageText_ = new StyledText(message, [] { return AppText::caption(); }, true);
    texts->addWidget(messageText_);
    row->addLayout(texts, 1);
    row->addWidget(new AppIcon(AppIcons::chevronRight, st.chevron, st.chevronColor));
    setContent(content);
    setTapAction(std::move(onTap));
}

void AlertBanner::paintFace(QPainter& painter, const QRectF& face) {
    const QColor color = color_.resolve();
    const qreal half = st_.borderWidth / 2;
    painter.setPen(QPen(AppColors::withAlpha(color, st_.borderAlpha), st_.borderWidth));
    painter.setBrush(AppColors::withAlpha(color, st_.fillAlpha));
    painter.drawRoundedRect(face.adjusted(half, half, -half, -half), st_.radius - half, st_.radius - half);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const qreal dot = st_.dot;
    painter.drawEllipse(QRectF(face.left() + st_.paddingX, face.center().y() - dot / 2, dot, dot));
}

void AlertBanner::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    titleText_->setText(title);
}

void AlertBanner::setMessage(const QString& message) {
    if (message == message_) return;
    message_ = message;
    messageText_->setText(message);
}
