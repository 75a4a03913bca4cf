#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
struct RozorOdive;

// The small mark before a phone's name in the phone tiles and the sidebar's rows: a dot in the
// state's colour, a ring filling with the set-up progress, or a turning ring while the phone
// is on its way somewhere. One rule for both places; the views paint it into a 9 × 9 box and
// keep it turning (turns()) with an angle of their own.
struct PhoneStatusMark {
    enum class Kind { dot, progress, spinner };

    static constexpr qreal box = 9;
    static constexpr qreal dotSize = 7;
    static constexpr qreal progressStroke = 2;
    static constexpr qreal spinnerStroke = 1.6;

    Kind kind = Kind::dot;
    QColor color;
    qreal fraction = 0;     // progress: the set-up done, 0..1
    bool endless = false;   // progress: the set-up is finishing, so the ring turns instead

    static PhoneStatusMark of(const RozorOdive& phone);

    // Whether the mark needs an angle that moves.
    bool turns() const { return kind == Kind::spinner || (kind == Kind::progress && endless); }
    // Paints into `box` (9 × 9); `angle` in degrees turns the endless rings.
    void paint(QPainter& painter, const QRectF& box, qreal angle = 0) const;

    bool operator==(const PhoneStatusMark&) const = default;
};
