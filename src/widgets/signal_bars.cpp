#include "widgets/signal_bars.h"

#include <QPainter>

#include <cmath>

SignalBars::SignalBars(int count, ColorRef color, QWidget* parent)
    : QWidget(parent), count_(std::clamp(count, 0, 4)), color_(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SignalBars::setCount(int count) {
    count = std::clamp(count, 0, 4);
    if (count == count_) return;
    count_ = count;
    update();
}

QColor SignalBars::barColor(int index) const {
    return index < count_ ? color_.resolve() : AppColors::withAlpha(AppColors::textPrimary(), 0.12);
}

QSize SignalBars::sizeHint() const { return {int(std::ceil(4 * barWidth + 3 * gap)), int(heights[3])}; }

void SignalBars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal bottom = height();
    for (int i = 0; i < 4; ++i) {
        p.setBrush(barColor(i));
        p.drawRoundedRect(QRectF(i * (barWidth + gap), bottom - heights[i], barWidth, heights[i]), 1, 1);
    }
}
