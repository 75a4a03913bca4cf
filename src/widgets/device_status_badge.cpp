#include "widgets/device_status_badge.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/status_dot.h"

#include <QPainter>

#include <cmath>

namespace {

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

DeviceStatusBadge::DeviceStatusBadge(DeviceStatus status, QWidget* parent, const style::StatusBadge& st)
    : QWidget(parent), st_(st), status_(status),
      dot_(new StatusDot(QColor(), st.dotSize, false, {}, this, *st.dot)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setStatus(status);
}

void DeviceStatusBadge::setStatus(DeviceStatus status) {
    status_ = status;
    dot_->setColor(tokenOf(status));
    dot_->setPulse(status.isTransitional(), status == DeviceStatus::reconnecting ? st_.reconnectingPeriod : st_.dot->period);
    setAccessibleName(status.label());
    updateGeometry();
    update();
}

QSize DeviceStatusBadge::sizeHint() const {
    const AppTextStyle style = AppText::badge();
    const qreal height = std::max<qreal>(st_.dotSize, style.lineHeight()) + 2 * st_.paddingY;
    return {int(std::ceil(2 * st_.paddingX + st_.dotSize + st_.dotGap + style.advance(status_.label()))),
            int(std::ceil(height))};
}

void DeviceStatusBadge::resizeEvent(QResizeEvent*) {
    dot_->setGeometry(st_.paddingX, (height() - st_.dotSize) / 2, st_.dotSize, st_.dotSize);
}

void DeviceStatusBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = colorOf(status_);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withAlpha(color, status_ == DeviceStatus::offline ? st_.offlineFillAlpha : st_.fillAlpha));
    const qreal radius = height() / 2.0;
    p.drawRoundedRect(rect(), radius, radius);
    const AppTextStyle style = AppText::badge().withColor(QColor::fromRgba(status_.labelColor()));
    const int textLeft = st_.paddingX + st_.dotSize + st_.dotGap;
    style.drawLine(p, QRectF(textLeft, 0, width() - textLeft, height()), status_.label());
}
