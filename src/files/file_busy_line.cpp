/*
 * Draws a soft strip with a stripe sliding across it, driven by an endless animation that runs
 * only while the widget is shown.
 */
#include "files/file_busy_line.h"

#include "theme/app_colors.h"

#include <QPainter>
#include <QVariantAnimation>

FileBusyLine::FileBusyLine(QWidget* parent) : QWidget(parent), slide_(new QVariantAnimation(this)) {
    setFixedHeight(thickness);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    slide_->setStartValue(0.0);
    slide_->setEndValue(1.0);
    slide_->setDuration(periodMs);
    slide_->setLoopCount(-1);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void FileBusyLine::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    slide_->start();
}

void FileBusyLine::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    slide_->stop();
}

void FileBusyLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::accentSoft());
    const qreal t = slide_->currentValue().toReal();
    const qreal stripe = width() / 3.0;
    // At a width of 300 the stripe is 100 wide and travels from -100 to 300, so it is out of sight
    // at both ends and the restart does not show.
    p.fillRect(QRectF(-stripe + t * (width() + stripe), 0, stripe, height()), AppColors::accent());
}
