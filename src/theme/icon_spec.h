#pragma once

#include <QString>

#include <variant>
#include <vector>

// How a shape of an icon is painted: stroked or filled in the icon's colour, or filled with
// the ground colour to interrupt the lines beneath it.
enum class IconPaint { stroke, fill, knockout };

// A path in SVG path data (see parseSvgPath), in view-box units.
struct IconPathShape {
    IconPaint mode;
    QString data;
};

struct IconCircleShape {
    IconPaint mode;
    qreal cx, cy, r;
};

// A rounded rectangle from (x, y), one radius for every corner.
struct IconRectShape {
    IconPaint mode;
    qreal x, y, width, height, radius;
};

using IconShape = std::variant<IconPathShape, IconCircleShape, IconRectShape>;

// An icon: shapes painted in order in a square view box. Icons of the catalogue are
// constants; views compare them by identity.
struct IconSpec {
    std::vector<IconShape> shapes;
    qreal viewBox = 24;
    qreal strokeWidth = 1.7;
};
