#include "widgets/google_g.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal designSide = 48;
constexpr QPointF ringCentre{24, 24};
constexpr qreal outerRadius = 20;
constexpr qreal innerRadius = 12;

// One band of the ring between two angles (degrees, counter-clockwise from three o'clock).
QPainterPath ringBand(qreal from, qreal span) {
    const QRectF outer(ringCentre.x() - outerRadius, ringCentre.y() - outerRadius, 2 * outerRadius, 2 * outerRadius);
    const QRectF inner(ringCentre.x() - innerRadius, ringCentre.y() - innerRadius, 2 * innerRadius, 2 * innerRadius);
    QPainterPath path;
    path.arcMoveTo(outer, from);
    path.arcTo(outer, from, span);
    path.arcTo(inner, from + span, -span);
    path.closeSubpath();
    return path;
}

struct Shape {
    QPainterPath path;
    QColor color;
};

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> built = [] {
        QPainterPath bar;
        bar.addRect(QRectF(ringCentre.x(), ringCentre.y() - 4, outerRadius, 8));
        const QPainterPath blue = ringBand(-40, 40).united(bar);
        return std::vector<Shape>{
            {ringBand(42, 118), QColor(0xEA, 0x43, 0x35)},   // red, the top
            {ringBand(160, 45), QColor(0xFB, 0xBC, 0x05)},   // yellow, the left
            {ringBand(205, 115), QColor(0x34, 0xA8, 0x53)},  // green, the bottom
            {blue, QColor(0x42, 0x85, 0xF4)},                // blue, the bar and lower right
        };
    }();
    return built;
}

}  // namespace

GoogleG::GoogleG(QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GoogleG::paint(QPainter& painter, const QRectF& box) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / designSide, box.height() / designSide);
    painter.setPen(Qt::NoPen);
    for (const Shape& shape : shapes()) {
        painter.setBrush(shape.color);
        painter.drawPath(shape.path);
    }
    painter.restore();
}

void GoogleG::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()));
}
