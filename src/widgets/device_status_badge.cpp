#include "widgets/device_status_badge.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/status_dot.h"

#include <QPainter>

#include <cmath>

using namespace std::chrono_literals;

namespace {

constexpr int deviceStatusBadgePadX = 10;
constexpr int deviceStatusBadgePadY = 6;
constexpr int dotSize = 6;
constexpr int dotGap = 6;

QColor colorOf(DeviceStatus status) { return QColor::fromRgba(status.color()); }

// The dot keeps its colour between paints, so it is given the token, not today's value.
ColorRef tokenOf(DeviceStatus status) {
    switch (status) {
    case DeviceStatus::provisioning:
    case DeviceStatus::starting:
    case DeviceStatus::upgrading: return &AppColors::accent;
    case DeviceStatus::online: return &AppColors::online;
    case DeviceStatus::reconnecting:
    case DeviceStatus::suspended:
    case DeviceStatus::stopping: return &AppColors::warning;
    case DeviceStatus::offline: return &AppColors::offline;
    case DeviceStatus::expired: return &AppColors::error;
    case DeviceStatus::maintenance: return &AppColors::maintenance;
    }
    return &AppColors::offline;
}

}  // namespace

DeviceStatusBadge::DeviceStatusBadge(DeviceStatus status, QWidget* parent)
    : QWidget(parent), status_(status), dot_(new StatusDot(QColor(), dotSize, false, StatusDot::defaultPeriod, this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setStatus(status);
}

void DeviceStatusBadge::setStatus(DeviceStatus status) {
    status_ = status;
    dot_->setColor(tokenOf(status));
    dot_->setPulse(status.isTransitional(), status == DeviceStatus::reconnecting ? 1000ms : StatusDot::defaultPeriod);
    setAccessibleName(status.label());
    updateGeometry();
    update();
}

QSize DeviceStatusBadge::sizeHint() const {
    const AppTextStyle style = AppText::badge();
    const qreal height = std::max<qreal>(dotSize, style.lineHeight()) + 2 * deviceStatusBadgePadY;
    return {int(std::ceil(2 * deviceStatusBadgePadX + dotSize + dotGap + style.advance(status_.label()))), int(std::ceil(height))};
}

void DeviceStatusBadge::resizeEvent(QResizeEvent*) {
    dot_->setGeometry(deviceStatusBadgePadX, (height() - dotSize) / 2, dotSize, dotSize);
}

void DeviceStatusBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = colorOf(status_);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withAlpha(color, status_ == DeviceStatus::offline ? 0.14 : 0.12));
    const qreal radius = height() / 2.0;
    p.drawRoundedRect(rect(), radius, radius);
    const AppTextStyle style = AppText::badge().withColor(QColor::fromRgba(status_.labelColor()));
    style.drawLine(p, QRectF(deviceStatusBadgePadX + dotSize + dotGap, 0, width() - deviceStatusBadgePadX - dotSize - dotGap, height()), status_.label());
}
