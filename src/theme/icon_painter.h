#pragma once

#include <QColor>

#include <optional>

class QPainter;
class QRectF;
struct IconSpec;

// Paints icons: the view box scaled onto a square box, each shape with the paint its mode
// picks, anti-aliased, strokes with round caps and joins.
class IconPainter {
public:
    IconPainter() = delete;

    // `strokeWidth` replaces the IconSpec's default; a knockout without its own colour is filled
    // with the palette's surface1 at the time of painting.
    static void paint(QPainter& painter, const IconSpec& spec, const QRectF& box, const QColor& color,
                      std::optional<qreal> strokeWidth = {}, std::optional<QColor> knockout = {});
};
