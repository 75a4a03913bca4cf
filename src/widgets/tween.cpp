/*
 * Drives one number with a QVariantAnimation; animated steps and jumps both go through set(),
 * which emits changed() only when the value differs.
 */
#include "widgets/tween.h"

#include "theme/reduced_motion.h"

#include <QVariantAnimation>

Tween::Tween(qreal value, std::chrono::milliseconds duration, QEasingCurve curve, QObject* parent)
    : QObject(parent), animation_(new QVariantAnimation(this)), value_(value), target_(value) {
    animation_->setDuration(int(duration.count()));
    animation_->setEasingCurve(curve);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { set(v.toReal()); });
}

bool Tween::isRunning() const { return animation_->state() == QAbstractAnimation::Running; }

void Tween::animateTo(qreal target, bool animate) {
    // Without this, repeating the target during a run would start the full duration again.
    if (target == target_ && (isRunning() || value_ == target)) return;
    target_ = target;
    if (!animate || ReducedMotion::enabled() || animation_->duration() <= 0) {
        jumpTo(target);
        return;
    }
    animation_->stop();
    // Starts from the value shown now, so turning back at 0.4 does not snap to an end first.
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    animation_->start();
}

void Tween::jumpTo(qreal target) {
    animation_->stop();
    // Stored before set(), so listeners of changed() already read the new target.
    target_ = target;
    set(target);
}

void Tween::set(qreal value) {
    if (value == value_) return;
    value_ = value;
    emit changed();
}
