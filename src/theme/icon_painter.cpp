/*
 * Draws an icon's shapes in list order, so a knockout covers the lines drawn before it. The
 * painter is scaled once to view-box units, then each shape sets its own pen and brush. Path data
 * goes through a cache that keeps the parsed path for later frames.
 */
#include "theme/icon_painter.h"

#include "theme/app_colors.h"
#include "theme/icon_spec.h"
#include "theme/svg_path.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

// Icons repaint on every frame of a press animation; their data never changes.
const QPainterPath& parsed(const QString& data) {
    static QHash<QString, QPainterPath> cache;
    auto it = cache.constFind(data);
    if (it != cache.constEnd()) return *it;
    // Clearing drops every path at once and an insert may rehash, so a returned reference holds
    // only until the next call.
    if (cache.size() > 1024) cache.clear();   // only generated specs could get here
    bool ok = true;
    QPainterPath path = parseSvgPath(data, &ok);
    Q_ASSERT_X(ok, "IconPainter", qPrintable(QStringLiteral("malformed icon path \"%1\"").arg(data)));
    return *cache.insert(data, path);
}

}  // namespace

void IconPainter::paint(QPainter& painter, const IconSpec& spec, const QRectF& box, const QColor& color,
                        std::optional<qreal> strokeWidth, std::optional<QColor> knockout) {
    if (box.isEmpty() || spec.viewBox <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // Width alone sets the scale, and strokes scale with it: a 17-wide box over a 24 view box
    // gives 0.71, so a 1.7 stroke comes out about 1.2 wide.
    const qreal scale = box.width() / spec.viewBox;
    painter.scale(scale, scale);

    QPen stroke(color, strokeWidth.value_or(spec.strokeWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QColor ground = knockout.value_or(AppColors::surface1());

    for (const IconShape& shape : spec.shapes) {
        // Every alternative has a mode member, so one generic visitor serves the whole variant.
        const IconPaint mode = std::visit([](const auto& s) { return s.mode; }, shape);
        if (mode == IconPaint::stroke) {
            painter.setPen(stroke);
            painter.setBrush(Qt::NoBrush);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(mode == IconPaint::fill ? color : ground);
        }
        if (const auto* path = std::get_if<IconPathShape>(&shape)) {
            painter.drawPath(parsed(path->data));
        } else if (const auto* circle = std::get_if<IconCircleShape>(&shape)) {
            painter.drawEllipse(QPointF(circle->cx, circle->cy), circle->r, circle->r);
        } else if (const auto* rect = std::get_if<IconRectShape>(&shape)) {
            painter.drawRoundedRect(QRectF(rect->x, rect->y, rect->width, rect->height), rect->radius, rect->radius);
        }
    }
    painter.restore();
}
