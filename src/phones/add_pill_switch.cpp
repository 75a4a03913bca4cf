/*
 * Shows and hides the pill by driving a single progress value from 0 to 1. setShown records the
 * wanted state and either jumps to its end or starts the animation, and each step goes through
 * apply, the one place where progress becomes opacity, scale, visibility and mouse handling.
 */
#include "phones/add_pill_switch.h"

#include "theme/reduced_motion.h"
#include "widgets/scale_fade_effect.h"

#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

AddPillSwitch::AddPillSwitch(QWidget* pill, QWidget* parent)
    : QWidget(parent), pill_(pill), effect_(new ScaleFadeEffect(pill)), animation_(new QVariantAnimation(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pill);
    pill->setGraphicsEffect(effect_);
    animation_->setDuration(int(duration.count()));
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { apply(v.toReal()); });
    apply(0);
}

QSize AddPillSwitch::sizeHint() const { return pill_ ? pill_->sizeHint() : QSize(); }

void AddPillSwitch::setShown(bool shown) {
    // Repeating the current target must not restart a running animation.
    if (shown == shown_) return;
    shown_ = shown;
    animation_->stop();
    const qreal target = shown ? 1 : 0;
    // With nobody to see it, the change jumps to its end as under reduced motion.
    if (ReducedMotion::enabled() || !isVisible()) {
        apply(target);
        return;
    }
    animation_->setEasingCurve(shown ? QEasingCurve::OutBack : QEasingCurve::InCubic);
    // Starts from the progress reached so far, so a change of mind midway does not jump.
    animation_->setStartValue(progress_);
    animation_->setEndValue(target);
    animation_->start();
}

void AddPillSwitch::apply(qreal progress) {
    progress_ = progress;
    // OutBack runs past 1: the scale follows it, but the opacity has to stop at 1. At progress 0.5
    // the scale is 0.925.
    effect_->setOpacity(std::clamp<qreal>(progress, 0, 1));
    effect_->setScale(startScale + (1 - startScale) * progress);
    if (pill_) pill_->setVisible(progress > 0);
    // The switch stays laid out and raised over the grid; while nothing shows it must not eat clicks or wheel turns.
    setAttribute(Qt::WA_TransparentForMouseEvents, progress <= 0);
}
