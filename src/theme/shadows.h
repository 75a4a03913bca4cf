#pragma once

#include <QColor>
#include <QList>
#include <QPointF>

class QPainter;
class QRectF;

// One box shadow: a blurred copy of a rounded box, offset and coloured.
struct BoxShadow {
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;
    qreal spread = 0;

    bool operator==(const BoxShadow&) const = default;
};

// The shadow tokens. Each is black whose opacity is its factor times the current palette's
// shadow strength, so every shadow of the light palette is 0.3 times as strong.
class Shadows {
public:
    Shadows() = delete;

    static QList<BoxShadow> toast();
    static QList<BoxShadow> card();
    static QList<BoxShadow> sheet();
    static QList<BoxShadow> control();
    static QList<BoxShadow> orb();

    // Paints `shadows` for a box of `box` with corner `radius`. A widget clips to its rect, so
    // callers paint this from a layer that extends past the box (see Halo).
    static void paint(QPainter& painter, const QList<BoxShadow>& shadows, const QRectF& box, qreal radius);

    // How far shadows reach past the box on any side.
    static qreal extent(const QList<BoxShadow>& shadows);

private:
    static QColor ink(qreal factor);
};
