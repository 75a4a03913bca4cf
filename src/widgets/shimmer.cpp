#include "widgets/shimmer.h"

#include "theme/app_colors.h"
#include "theme/reduced_motion.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

Shimmer::Shimmer(QWidget* child, QWidget* parent, const style::Shimmer& st)
    : SingleChildFrame(child, parent), st_(st), band_(new QVariantAnimation(this)) {
    band_->setDuration(int(st.sweep.count()));
    band_->setStartValue(0.0);
    band_->setEndValue(1.0);
    band_->setLoopCount(-1);
    connect(band_, &QVariantAnimation::valueChanged, this, &Shimmer::repaintBlocks);
    connect(&ReducedMotion::notifier(), &ReducedMotionNotifier::changed, this, &Shimmer::follow);
}

bool Shimmer::isSweeping() const { return band_->state() == QAbstractAnimation::Running; }

qreal Shimmer::progress() const { return band_->currentValue().toReal(); }

void Shimmer::showEvent(QShowEvent* event) {
    SingleChildFrame::showEvent(event);
    follow();
}

void Shimmer::hideEvent(QHideEvent* event) {
    SingleChildFrame::hideEvent(event);
    band_->stop();
}

void Shimmer::follow() {
    if (isVisible() && !ReducedMotion::enabled()) {
        if (!isSweeping()) band_->start();
    } else {
        band_->stop();
    }
    repaintBlocks();
}

void Shimmer::repaintBlocks() {
    for (auto* block : findChildren<SkeletonBlock*>()) block->update();
}

QBrush Shimmer::brushAt(const QPoint& offset) const {
    const QColor ground = st_.ground.resolve();
    if (!isSweeping()) return ground;
    // Alignment -1 is the left edge and 1 the right; the band, centred on t, comes in wholly
    // beyond the left edge and leaves wholly beyond the right one.
    const qreal half = st_.band / 2;
    const qreal t = (2 + st_.band) * progress() - (1 + half);
    const auto x = [this](qreal alignment) { return (alignment + 1) / 2 * width(); };
    QLinearGradient band(x(t - half) - offset.x(), 0, x(t + half) - offset.x(), 0);
    band.setColorAt(0, ground);
    band.setColorAt(0.5, st_.highlight.resolve());
    band.setColorAt(1, ground);
    return band;
}

SkeletonBlock::SkeletonBlock(std::optional<int> width, int height, qreal radius, QWidget* parent,
                             const style::Shimmer& st)
    : QWidget(parent), st_(st), width_(width), height_(height), radius_(radius) {
    setSizePolicy(width ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SkeletonBlock::sizeHint() const { return {width_.value_or(0), height_}; }

void SkeletonBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const Shimmer* shimmer = Shimmer::of(this);
    p.setBrush(shimmer ? shimmer->brushAt(mapTo(shimmer, QPoint(0, 0))) : QBrush(st_.ground.resolve()));
    p.drawRoundedRect(rect(), radius_, radius_);
}
