/*
 * Paints a translucent rounded box with a row of text for each line and sizes the widget to fit
 * them. Measuring and painting both take their style from lineStyle, so the size that setLines
 * applies matches the rows paintEvent draws.
 */
#include "viewer/stats_box.h"

#include "theme/app_text.h"

#include <QPainter>

#include <cmath>

namespace {

AppTextStyle lineStyle(ConnectionQuality quality) { return AppText::monoStyle(400, 10, 14, QColor::fromRgba(quality.onDeviceColor())); }

}  // namespace

StatsBox::StatsBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Stream statistics"));
}

void StatsBox::setLines(const QStringList& lines, ConnectionQuality quality) {
    if (lines == lines_ && quality == quality_) return;
    lines_ = lines;
    quality_ = quality;
    setAccessibleDescription(lines_.join(u'\n'));
    resize(sizeHint());
    update();
}

QSize StatsBox::sizeHint() const {
    const AppTextStyle style = lineStyle(quality_);
    qreal widest = 0;
    for (const QString& line : lines_) widest = std::max(widest, style.advance(line));
    // Rounding up keeps a fractional text width from being cut: a widest line of 80.2 gives 81 +
    // 16 = 97. With no lines the hint is the padding alone, 16 by 8.
    return {int(std::ceil(widest)) + 2 * padX, int(std::ceil(style.lineHeight() * lines_.size())) + 2 * padY};
}

void StatsBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, groundAlpha));
    p.drawRoundedRect(rect(), radius, radius);
    const AppTextStyle style = lineStyle(quality_);
    const qreal line = style.lineHeight();
    for (qsizetype i = 0; i < lines_.size(); ++i)
        style.drawLine(p, QRectF(padX, padY + line * qreal(i), width() - 2 * padX + 1, line), lines_.at(i));
}
