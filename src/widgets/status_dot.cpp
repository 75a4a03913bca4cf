/*
 * Paints a round dot and, through a Halo, a glow of the same colour beneath it. One opacity value
 * drives both: the animation writes it, and the two painting routines read it. setPulse, showing
 * and a change of reduced motion all go through follow(), which starts or stops the animation.
 */
#include "widgets/status_dot.h"

#include "theme/app_colors.h"
#include "theme/curves.h"
#include "theme/reduced_motion.h"
#include "theme/shadows.h"
#include "widgets/halo.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

StatusDot::StatusDot(ColorRef color, qreal size, bool pulse, std::optional<std::chrono::milliseconds> period,
                     QWidget* parent, const style::StatusDot& st)
    : QWidget(parent), st_(st), color_(color), size_(size), pulse_(pulse), period_(period.value_or(st.period)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&ReducedMotion::notifier(), &ReducedMotionNotifier::changed, this, &StatusDot::follow);
}

void StatusDot::setColor(ColorRef color) {
    if (color == color_) return;
    color_ = color;
    // The new colour may be the style's unlit one, or the old one may have been, so the halo is
    // asked for anew.
    if (glow_) glow_->setWanted(glows());
    update();
}

void StatusDot::setPulse(bool pulse, std::chrono::milliseconds period) {
    pulse_ = pulse;
    period_ = period;
    follow();
}

// Compares resolved colours, so a different reference that yields the unlit colour does not glow
// either.
bool StatusDot::glows() const { return color_.resolve() != st_.unlit.resolve(); }

bool StatusDot::isPulsing() const {
    return pulseAnimation_ && pulseAnimation_->state() == QAbstractAnimation::Running;
}

QSize StatusDot::sizeHint() const { return {int(std::ceil(size_)), int(std::ceil(size_))}; }

void StatusDot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A sibling needs a parent, which may be set only after construction. Without one the next
    // show tries again, as it does if the halo has been deleted, since the QPointer is then null.
    if (!glow_ && parentWidget()) {
        glow_ = new Halo(this, Halo::Layer::below, st_.glowReach * size_, [this](QPainter& painter, const QRectF& target) {
            const QColor color = color_.resolve();
            const BoxShadow glow{AppColors::withAlpha(color, color.alphaF() * st_.glowAlpha), {}, st_.glowBlur * size_, 0};
            // The halo paints with its own painter, so the dot's opacity has to be applied here
            // too for both to fade together.
            painter.setOpacity(opacity_);
            Shadows::paint(painter, {glow}, QRectF(target.topLeft(), QSizeF(size_, size_)), size_ / 2);
        });
    }
    if (glow_) glow_->setWanted(glows());
    follow();
}

// Pulses exactly while asked to, shown and allowed to move; otherwise at full opacity.
void StatusDot::follow() {
    // isVisible() already holds inside showEvent, so the call from there can start the pulse.
    const bool wanted = pulse_ && isVisible() && !ReducedMotion::enabled();
    if (!wanted) {
        if (pulseAnimation_) pulseAnimation_->stop();
        // Stopping leaves the opacity wherever the swing had got to, so it is put back to 1 here.
        if (opacity_ != 1) {
            opacity_ = 1;
            update();
            if (glow_) glow_->update();
        }
        return;
    }
    if (!pulseAnimation_) {
        pulseAnimation_ = new QVariantAnimation(this);
        pulseAnimation_->setStartValue(0.0);
        pulseAnimation_->setEndValue(1.0);
        pulseAnimation_->setLoopCount(-1);
        connect(pulseAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            // Down and back up in one loop, each half eased in and out.
            const qreal t = value.toReal();
            // Folds the loop into there and back: t of 0.25 and 0.75 both give 0.5, and t of 0.5
            // gives 1, where the opacity reaches the style's lowest.
            const qreal half = t < 0.5 ? t * 2 : (1 - t) * 2;
            static const QEasingCurve ease = Curves::easeInOut();
            opacity_ = 1 - (1 - st_.lowest) * ease.valueForProgress(half);
            update();
            if (glow_) glow_->update();
        });
    }
    // One loop holds both ways, so a period of 800 ms makes a loop of 1600 ms.
    pulseAnimation_->setDuration(int(2 * period_.count()));
    if (pulseAnimation_->state() != QAbstractAnimation::Running) pulseAnimation_->start();
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    p.setPen(Qt::NoPen);
    p.setBrush(color_.resolve());
    p.drawEllipse(QRectF(0, 0, size_, size_));
}
