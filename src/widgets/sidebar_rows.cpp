#include "widgets/sidebar_rows.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/icon_painter.h"
#include "widgets/tween.h"

#include <QApplication>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr std::chrono::milliseconds sidebarLookDuration{120};
constexpr qreal sidebarRowRadius = 10;
constexpr qreal sidebarIconSize = 18;
constexpr qreal sidebarRowInsetX = 10;
constexpr qreal sidebarIconGap = 12;
constexpr qreal sidebarHoverAlpha = 0.05;
constexpr qreal countPillMinWidth = 20;
constexpr qreal countPillPadX = 6;
constexpr qreal countPillPadY = 2;
constexpr qreal railDotSize = 7;
constexpr qreal railDotTop = 8;
constexpr qreal railDotRight = 9;

AppTextStyle countPillStyle() {
    AppTextStyle style = AppText::micro().withColor(&AppColors::onAccent);
    style.tabular = true;
    return style;
}

}  // namespace

QString sidebarCountLabel(const QString& label, int count) {
    return count > 0 ? label + QStringLiteral(", ") + QString::number(count) + QStringLiteral(" unread") : label;
}

SidebarRow::SidebarRow(const IconSpec& icon, const QString& label, QWidget* parent)
    : PressScale(0.99, parent), icon_(icon), label_(label),
      chosenLook_(new Tween(0, sidebarLookDuration, Curves::easeOut(), this)),
      hoverLook_(new Tween(0, sidebarLookDuration, Curves::easeOut(), this)) {
    setHoverFill(false);
    setFocusRadius(sidebarRowRadius);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(chosenLook_, &Tween::changed, this, qOverload<>(&QWidget::update));
    connect(hoverLook_, &Tween::changed, this, qOverload<>(&QWidget::update));
    // The row paints its own hover ground, and fades it like the choice.
    connect(this, &PressScale::pressStateChanged, this, [this] { hoverLook_->animateTo(pressState().hovered ? 1 : 0, isVisible()); });
    relabel();
}

void SidebarRow::setChosen(bool chosen) {
    if (chosen == chosen_) return;
    chosen_ = chosen;
    setSelected(chosen);
    chosenLook_->animateTo(chosen ? 1 : 0, isVisible());
    update();
}

void SidebarRow::setCount(int count) {
    count = std::max(0, count);
    if (count == count_) return;
    count_ = count;
    relabel();
    update();
}

void SidebarRow::relabel() { setSemanticLabel(sidebarCountLabel(label_, count_)); }

QSize SidebarRow::faceSizeHint() const { return {160, height}; }

void SidebarRow::paintFace(QPainter& p, const QRectF& face) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal chosen = chosenLook_->value();
    const qreal hover = hoverLook_->value() * (1 - chosen);
    if (chosen > 0 || hover > 0) {
        QColor ground = AppColors::withAlpha(AppColors::textPrimary(), sidebarHoverAlpha * hover);
        if (chosen > 0) {
            const QColor soft = AppColors::accentSoft();
            ground = AppColors::lerp(ground, soft, chosen);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(face, sidebarRowRadius, sidebarRowRadius);
    }
    const QColor ink = chosen_ ? AppColors::accent() : AppColors::textPrimary();
    const QColor iconInk = chosen_ ? AppColors::accent() : AppColors::textSecondary();
    IconPainter::paint(p, icon_, QRectF(face.left() + sidebarRowInsetX, face.center().y() - sidebarIconSize / 2, sidebarIconSize, sidebarIconSize), iconInk);
    qreal right = face.right() - sidebarRowInsetX;
    if (count_ > 0) {
        const AppTextStyle style = countPillStyle();
        const QString text = countText();
        const qreal width = std::max(countPillMinWidth, std::ceil(style.advance(text)) + 2 * countPillPadX);
        const qreal height = std::ceil(style.lineHeight()) + 2 * countPillPadY;
        const QRectF pill(right - width, face.center().y() - height / 2, width, height);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::accent());
        p.drawRoundedRect(pill, height / 2, height / 2);
        style.drawLine(p, pill, text, Qt::AlignCenter);
        right = pill.left();
    }
    const qreal left = face.left() + sidebarRowInsetX + sidebarIconSize + sidebarIconGap;
    AppText::labelLg().withColor(ink).drawLine(p, QRectF(left, face.top(), std::max<qreal>(0, right - left), face.height()),
                                              label_);
}

SidebarRailItem::SidebarRailItem(const IconSpec& icon, const QString& label, QWidget* parent)
    : PressScale(0.94, parent), icon_(icon), label_(label) {
    setFocusRadius(sidebarRowRadius);
    setSemanticLabel(label);
    setToolTip(label);
}

QRect SidebarRailItem::tooltipPlace(QPoint target, QSize size, const QRect& bounds) {
    const int margin = tooltipMargin;
    const int w = size.width();
    const int h = size.height();
    const bool fitsAbove = target.y() - h >= bounds.top() + margin;
    const bool fitsBelow = target.y() + h <= bounds.bottom() + 1 - margin;
    const int y = (fitsAbove || !fitsBelow) ? target.y() - h : target.y();
    int x;
    if (bounds.width() - 2 * margin < w) {
        x = bounds.left() + (bounds.width() - w) / 2;
    } else {
        const int lowest = bounds.left() + margin;
        const int highest = bounds.left() + bounds.width() - margin - w;
        x = std::clamp(target.x() - w / 2, lowest, highest);
    }
    return {QPoint(x, y), size};
}

bool SidebarRailItem::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return PressScale::event(event);
    // Shown first to learn its size, then moved to its place.
    const QPoint middle = mapToGlobal(rect().center());
    QToolTip::showText(middle, toolTip(), this, rect());
    QWidget* tip = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible()) tip = top;
    if (tip) {
        const QRect bounds(window()->mapToGlobal(QPoint(0, 0)), window()->size());
        tip->move(tooltipPlace(middle, tip->frameGeometry().size(), bounds).topLeft());
    }
    event->accept();
    return true;
}

void SidebarRailItem::setChosen(bool chosen) {
    if (chosen == chosen_) return;
    chosen_ = chosen;
    setSelected(chosen);
    update();
}

void SidebarRailItem::setCount(int count) {
    count = std::max(0, count);
    if (count == count_) return;
    count_ = count;
    setSemanticLabel(sidebarCountLabel(label_, count_));
    update();
}

void SidebarRailItem::paintFace(QPainter& p, const QRectF& face) {
    p.setRenderHint(QPainter::Antialiasing);
    if (chosen_) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::accentSoft());
        p.drawRoundedRect(face, sidebarRowRadius, sidebarRowRadius);
    }
    IconPainter::paint(p, icon_, QRectF(face.center() - QPointF(sidebarIconSize / 2, sidebarIconSize / 2), QSizeF(sidebarIconSize, sidebarIconSize)),
                       chosen_ ? AppColors::accent() : AppColors::textSecondary());
    if (count_ > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::accent());
        p.drawEllipse(QRectF(face.right() - railDotRight - railDotSize, face.top() + railDotTop, railDotSize, railDotSize));
    }
}

SidebarIconButton::SidebarIconButton(const IconSpec& icon, qreal sidebarIconSize, QSizeF box, qreal pressFactor, ColorRef color,
                                     const QString& label, QWidget* parent)
    : PressScale(pressFactor, parent), icon_(icon), iconSize_(sidebarIconSize), box_(box), color_(color) {
    setSemanticLabel(label);
    setFocusRadius(8);
}

void SidebarIconButton::paintFace(QPainter& p, const QRectF& face) {
    IconPainter::paint(p, icon_, QRectF(face.center() - QPointF(iconSize_ / 2, iconSize_ / 2), QSizeF(iconSize_, iconSize_)),
                       color_.resolve());
}
