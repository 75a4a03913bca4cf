#include "widgets/signal_bars.h"

#include <QPainter>

#include <cmath>

SignalBars::SignalBars(int count, ColorRef color, QWidget* parent, const style::SignalBars& st)
    : QWidget(parent), st_(st), count_(std::clamp(count, 0, 4)), color_(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SignalBars::setCount(int count) {
    count = std::clamp(count, 0, 4);
    if (count == count_) return;
    count_ = count;
    update();
}

void SignalBars::setColor(ColorRef color) {
    if (color == color_) return;
    color_ = color;
    update();
}

QColor SignalBars::barColor(int index) const {
    return index < count_ ? color_.resolve() : AppColors::withAlpha(st_.dim.resolve(), st_.dimAlpha);
}

QSize SignalBars::sizeHint() const {
    return {int(std::ceil(4 * st_.barWidth + 3 * st_.gap)), int(std::ceil(st_.heights[3]))};
}

void SignalBars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal bottom = height();
    for (int i = 0; i < 4; ++i) {
        p.setBrush(barColor(i));
        p.drawRoundedRect(QRectF(i * (st_.barWidth + st_.gap), bottom - st_.heights[i], st_.barWidth, st_.heights[i]),
                          st_.radius, st_.radius);
    }
}
