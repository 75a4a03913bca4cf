#include "viewer/clock_tween.h"

#include "widgets/clock_run.h"

ClockTween::ClockTween(qreal value, std::chrono::milliseconds duration, QEasingCurve curve, QObject* parent)
    : QObject(parent), duration_(duration), curve_(std::move(curve)), from_(value), to_(value), value_(value) {}

bool ClockTween::isRunning() const { return run_ && run_->isRunning(); }

void ClockTween::animateTo(qreal target, std::optional<std::chrono::milliseconds> duration) {
    if (target == to_ && (isRunning() || value_ == target)) return;
    drop();
    run_ = new ClockRun(duration.value_or(duration_), this);
    from_ = value_;
    to_ = target;
    connect(run_, &ClockRun::changed, this, &ClockTween::step);
    connect(run_, &ClockRun::finished, this, &ClockTween::finished);
    run_->start();
}

void ClockTween::jumpTo(qreal target) {
    drop();
    from_ = to_ = value_ = target;
    emit changed();
}

void ClockTween::step() {
    value_ = from_ + (to_ - from_) * curve_.valueForProgress(run_->progress());
    emit changed();
}

// A run may be the one whose signal is being delivered: it goes later.
void ClockTween::drop() {
    if (!run_) return;
    run_->disconnect(this);
    run_->deleteLater();
    run_ = nullptr;
}
