/*
 * Draws the three navigation glyphs and lays out the keys that carry them. NavKeys wraps each
 * NavKey in a KeyHint and keeps both in lists of the same order; resizeEvent() places the hints,
 * and a tap passes that key's name to the callback.
 */
#include "viewer/nav_keys.h"

#include "viewer/on_device_colors.h"
#include "widgets/key_hint.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

// The offsets from the centre are fixed, so `box` decides only where the glyph stands, not how
// large it is. The painter's pen, brush and hints are restored at the end for the caller.
void paintNavGlyph(QPainter& painter, NavShape shape, const QRectF& box, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, NavKey::stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const qreal cx = box.center().x();
    const qreal cy = box.center().y();
    switch (shape) {
    case NavShape::back: {
        QPainterPath triangle;
        triangle.moveTo(cx - 7.5, cy);
        triangle.lineTo(cx + 6, cy - 7.5);
        triangle.lineTo(cx + 6, cy + 7.5);
        triangle.closeSubpath();
        painter.drawPath(triangle);
        break;
    }
    case NavShape::home: painter.drawEllipse(QPointF(cx, cy), 7.5, 7.5); break;
    case NavShape::recents: painter.drawRoundedRect(QRectF(cx - 6.75, cy - 6.75, 13.5, 13.5), 2.5, 2.5); break;
    }
    painter.restore();
}

NavKey::NavKey(NavShape shape, const QString& label, Action tap, QWidget* parent) : PressScale(pressFactor, parent), shape_(shape) {
    setSemanticLabel(label);
    setMinimumTapSize(34);
    setFocusRadius(side / 2.0);
    setHoverFill(false);
    setTapAction(std::move(tap));
}

void NavKey::paintFace(QPainter& painter, const QRectF& face) { paintNavGlyph(painter, shape_, face, on_device::glyph()); }

NavKeys::NavKeys(std::function<void(const QString& key)> press, QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Navigation keys"));
    struct Key {
        NavShape shape;
        const char* label;
        const char* name;
        const char* badge;
    };
    // `label` is the key's accessible text, while `name` is what `press` receives: a tap on
    // Recents sends "app_switch".
    static constexpr Key all[] = {{NavShape::back, "Back", "back", "B"},
                                  {NavShape::home, "Home", "home", "H"},
                                  {NavShape::recents, "Recents", "app_switch", "Tab"}};
    for (const Key& key : all) {
        const QString name = QString::fromLatin1(key.name);
        // `press` and `name` are captured by value, since the action runs long after this loop has
        // ended.
        auto* button = new NavKey(key.shape, QString::fromLatin1(key.label), [press, name] {
            if (press) press(name);
        });
        auto* hint = new KeyHint(QString::fromLatin1(key.badge), button, Qt::AlignTop | Qt::AlignHCenter, QPoint(0, -badgeRaise), this);
        keys_.append(button);
        hints_.append(hint);
    }
}

void NavKeys::resizeEvent(QResizeEvent*) {
    const int row = std::min(width(), widest);
    const int left = (width() - row) / 2;
    const qreal cell = row / 3.0;
    for (qsizetype i = 0; i < hints_.size(); ++i) {
        // Centres each key in its third of the row: a strip 300 wide has cells of 100, with keys
        // at 30, 130 and 230. In a strip 400 wide the row stays 320 and starts at 40.
        const int x = left + int(cell * i + (cell - NavKey::side) / 2);
        hints_[i]->setGeometry(x, (height() - NavKey::side) / 2, NavKey::side, NavKey::side);
    }
}
