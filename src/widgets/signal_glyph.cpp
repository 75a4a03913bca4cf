#include "widgets/signal_glyph.h"

#include "theme/app_colors.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

// The glyph is designed on a 48 × 48 square.
constexpr qreal design = 48;
constexpr qreal stroke = 2.6;
constexpr QPointF glyphDotCentre{24, 31.5};
constexpr qreal glyphDotRadius = 2.8;

// The arc from `from` to `to` (on one level) with this radius, bulging upwards.
void addUpperArc(QPainterPath& path, QPointF from, QPointF to, qreal radius) {
    const qreal half = (to.x() - from.x()) / 2;
    const qreal drop = std::sqrt(std::max<qreal>(0, radius * radius - half * half));
    const QPointF centre(from.x() + half, from.y() + drop);
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Qt's arc angles run counter-clockwise with the y axis up.
    const qreal start = std::atan2(drop, -half) * 180 / std::numbers::pi;
    const qreal end = std::atan2(drop, half) * 180 / std::numbers::pi;
    path.arcMoveTo(circle, start);
    path.arcTo(circle, start, end - start);
}

}  // namespace

SignalGlyph::SignalGlyph(qreal size, QWidget* parent) : QWidget(parent), size_(size) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize SignalGlyph::sizeHint() const { return QSize(int(std::ceil(size_)), int(std::ceil(size_))); }

void SignalGlyph::paint(QPainter& p, const QRectF& box) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.scale(box.width() / design, box.height() / design);
    const QColor accent = AppColors::accent();
    QPainterPath arcs;
    addUpperArc(arcs, {17.5, 22.5}, {30.5, 22.5}, 9.2);
    addUpperArc(arcs, {20.8, 26.6}, {27.2, 26.6}, 4.6);
    p.setPen(QPen(accent, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arcs);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(glyphDotCentre, glyphDotRadius, glyphDotRadius);
    p.restore();
}

void SignalGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(0, 0, size_, size_));
}
