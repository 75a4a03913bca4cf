#include "widgets/account_avatar.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/shimmer.h"

#include <QPainter>

namespace {

constexpr qreal initialsFactor = 0.34;   // of the size
constexpr int initialsWeight = 700;

}  // namespace

AccountAvatar::AccountAvatar(const QString& initials, int size, bool loading, QWidget* parent)
    : QWidget(parent), initials_(initials), size_(size),
      skeleton_(new Shimmer(new SkeletonBlock(size, size, size / 2.0), this)) {
    setFixedSize(size, size);
    skeleton_->setGeometry(0, 0, size, size);
    setLoading(loading);
}

void AccountAvatar::setInitials(const QString& initials) {
    if (initials == initials_) return;
    initials_ = initials;
    update();
}

void AccountAvatar::setLoading(bool loading) {
    loading_ = loading;
    skeleton_->setVisible(loading);
    update();
}

void AccountAvatar::paintEvent(QPaintEvent*) {
    if (loading_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, size_, size_);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::fill(AppColors::accent()));
    p.drawEllipse(circle);
    const AppTextStyle style =
        AppText::displayStyle(initialsWeight, size_ * initialsFactor, 1.0).withColor(&AppColors::onAccent);
    style.drawLine(p, circle, initials_, Qt::AlignCenter);
}
