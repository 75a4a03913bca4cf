#include "signin/welcome_pager.h"

#include "theme/curves.h"
#include "theme/reduced_motion.h"

#include <QMouseEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

WelcomePager::WelcomePager(QList<QWidget*> pages, std::chrono::milliseconds duration, QWidget* parent)
    : QWidget(parent), pages_(std::move(pages)), animation_(new QVariantAnimation(this)) {
    for (QWidget* page : std::as_const(pages_)) {
        page->setParent(this);
        // A page would take a sideways wheel for itself, or drop it.
        page->installEventFilter(this);
    }
    animation_->setDuration(int(duration.count()));
    animation_->setEasingCurve(Curves::easeOutCubic());
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toReal()); });
    connect(animation_, &QVariantAnimation::finished, this, [this] { settle(target_); });
}

bool WelcomePager::isMoving() const { return animation_->state() == QAbstractAnimation::Running || dragging_; }

void WelcomePager::animateTo(int page) {
    target_ = std::clamp(page, 0, int(pages_.size()) - 1);
    animation_->stop();
    if (ReducedMotion::enabled() || !isVisible() || offset_ == target_) {
        setOffset(target_);
        settle(target_);
        return;
    }
    animation_->setStartValue(offset_);
    animation_->setEndValue(qreal(target_));
    animation_->start();
}

void WelcomePager::setOffset(qreal offset) {
    offset_ = offset;
    for (int i = 0; i < pages_.size(); ++i) {
        const qreal left = (i - offset_) * width();
        // Pages wholly out of view are hidden, so they cost nothing to paint.
        pages_[i]->setVisible(std::abs(i - offset_) < 1);
        pages_[i]->setGeometry(int(std::lround(left)), 0, width(), height());
    }
}

void WelcomePager::settle(int page) {
    if (page == settled_) return;
    settled_ = page;
    if (onSettled_) onSettled_(page);
}

void WelcomePager::resizeEvent(QResizeEvent*) { setOffset(offset_); }

void WelcomePager::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressing_ = true;
    dragging_ = false;
    pressX_ = event->position().x();
    pressOffset_ = offset_;
    event->accept();
}

void WelcomePager::mouseMoveEvent(QMouseEvent* event) {
    if (!pressing_ || width() <= 0) return;
    const qreal dx = event->position().x() - pressX_;
    if (!dragging_ && std::abs(dx) < dragSlop) return;
    if (!dragging_) {
        dragging_ = true;
        // The finger catches a moving page where it is.
        animation_->stop();
        pressOffset_ = offset_;
        pressX_ = event->position().x();
        return;
    }
    setOffset(std::clamp(pressOffset_ - dx / width(), 0.0, qreal(pages_.size() - 1)));
}

void WelcomePager::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressing_) return QWidget::mouseReleaseEvent(event);
    pressing_ = false;
    if (!dragging_) return;
    dragging_ = false;
    const qreal moved = offset_ - pressOffset_;
    const int from = int(std::lround(pressOffset_));
    int page = int(std::lround(offset_));
    if (page == from && std::abs(moved) >= flipShare) page = from + (moved > 0 ? 1 : -1);
    animateTo(page);
}

bool WelcomePager::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && static_cast<QWheelEvent*>(event)->angleDelta().x() != 0) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void WelcomePager::wheelEvent(QWheelEvent* event) {
    const int sideways = event->angleDelta().x();
    if (sideways == 0) return event->ignore();
    wheel_ += sideways;
    if (std::abs(wheel_) >= wheelNotch) {
        // Turning the wheel to the right (a negative delta) shows the next page.
        const int step = wheel_ < 0 ? 1 : -1;
        wheel_ = 0;
        animateTo(target_ + step);
    }
    event->accept();
}
