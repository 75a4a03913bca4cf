/*
 * Turns SVG path data into a QPainterPath. The text is first split into commands and numbers; the
 * parser then gathers the operands each command needs, resolves relative coordinates and appends
 * the segment. It tracks the current point, the subpath's start and the last control point itself,
 * since later commands depend on them. Arcs are converted to cubic curves.
 */
#include "theme/svg_path.h"

#include <QList>
#include <QRegularExpression>

#include <cmath>
#include <numbers>
#include <optional>

namespace {

struct Token {
    QChar command;   // null for a number
    qreal number = 0;
};

QList<Token> tokenise(QStringView data) {
    // Numbers need no separator between them: "10-5" gives 10 and -5, and "1.5.5" gives 1.5 and
    // .5. Characters that match neither form are skipped, commas and spaces among them.
    static const QRegularExpression pattern(QStringLiteral(R"([MmLlHhVvCcSsQqTtAaZz]|-?\d*\.?\d+(?:[eE][-+]?\d+)?)"));
    QList<Token> tokens;
    auto it = pattern.globalMatch(data);
    while (it.hasNext()) {
        const auto match = it.next();
        const QStringView text = match.capturedView();
        if (text.size() == 1 && text.front().isLetter()) tokens.append({text.front()});
        else tokens.append({QChar(), text.toDouble()});
    }
    return tokens;
}

int operandCount(QChar command) {
    switch (command.toUpper().unicode()) {
    case 'M': case 'L': case 'T': return 2;
    case 'H': case 'V': return 1;
    case 'C': return 6;
    case 'S': case 'Q': return 4;
    case 'A': return 7;
    default: return 0;
    }
}

// An elliptical arc from `from` in SVG's endpoint form, as cubic curves: endpoint form to
// centre form, then one cubic per quarter turn at most.
void arcTo(QPainterPath& path, QPointF from, qreal rx, qreal ry, qreal rotationDeg, bool large, bool sweep, QPointF to) {
    if (from == to) return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    const qreal phi = rotationDeg * std::numbers::pi / 180.0;
    const qreal cosPhi = std::cos(phi), sinPhi = std::sin(phi);

    const qreal dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
    // Half the chord, turned into the ellipse's own axes, where the centre is easier to find.
    const qreal x1p = cosPhi * dx + sinPhi * dy;
    const qreal y1p = -sinPhi * dx + cosPhi * dy;

    // Radii too small to reach the end point grow just enough.
    const qreal lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    // For radii of 5 and end points 20 apart, lambda is 100 / 25 = 4, so both radii double to 10.
    if (lambda > 1) {
        const qreal scale = std::sqrt(lambda);
        rx *= scale;
        ry *= scale;
    }

    const qreal num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    const qreal den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // After the radii have grown, rounding can leave num just below zero; the clamp keeps the root
    // from becoming NaN.
    qreal coef = den == 0 ? 0 : std::sqrt(std::max<qreal>(0, num / den));
    // Two ellipses pass through both points; the two flags together choose which centre is used.
    if (large == sweep) coef = -coef;
    const qreal cxp = coef * rx * y1p / ry;
    const qreal cyp = -coef * ry * x1p / rx;
    const qreal cx = cosPhi * cxp - sinPhi * cyp + (from.x() + to.x()) / 2;
    const qreal cy = sinPhi * cxp + cosPhi * cyp + (from.y() + to.y()) / 2;

    auto angle = [](qreal ux, qreal uy, qreal vx, qreal vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const qreal theta1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
    qreal delta = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
    // The angle comes back within half a turn either way, so a full turn is added or removed to
    // match the sweep direction. With sweep set, -90 degrees becomes 270.
    if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
    if (sweep && delta < 0) delta += 2 * std::numbers::pi;

    // The small subtraction stops rounding from adding a segment. A half turn gives 2 segments of
    // 90 degrees, for which k is about 0.5523.
    const int segments = std::max(1, int(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const qreal step = delta / segments;
    const qreal k = 4.0 / 3.0 * std::tan(step / 4);

    auto point = [&](qreal t, qreal ox, qreal oy) {
        // A point of the unit circle at angle t, offset by (ox, oy) in circle units, mapped
        // onto the rotated ellipse.
        const qreal ux = std::cos(t) + ox, uy = std::sin(t) + oy;
        return QPointF(cx + rx * ux * cosPhi - ry * uy * sinPhi, cy + rx * ux * sinPhi + ry * uy * cosPhi);
    };
    qreal t = theta1;
    for (int i = 0; i < segments; ++i) {
        const qreal next = t + step;
        // The control points lie on the tangents at both ends, so neighbouring segments join
        // smoothly.
        const QPointF c1 = point(t, -k * std::sin(t), k * std::cos(t));
        const QPointF c2 = point(next, k * std::sin(next), -k * std::cos(next));
        // The last segment ends exactly on the requested point, so rounding errors do not carry
        // into the path.
        const QPointF end = i == segments - 1 ? to : point(next, 0, 0);
        path.cubicTo(c1, c2, end);
        t = next;
    }
}

}  // namespace

QPainterPath parseSvgPath(QStringView data, bool* ok) {
    const QList<Token> tokens = tokenise(data);
    QPainterPath path;
    bool good = true;

    // Kept between rounds so that further numbers repeat the command.
    QChar command;
    QPointF current(0, 0);
    QPointF subpathStart(0, 0);
    std::optional<QPointF> lastCubic;
    std::optional<QPointF> lastQuad;

    qsizetype i = 0;
    while (i < tokens.size()) {
        if (!tokens[i].command.isNull()) {
            command = tokens[i].command;
            ++i;
        } else if (command.isNull() || command.toUpper() == u'Z') {
            // A number with no command to repeat: no icon has one.
            good = false;
            // Z takes no operands, so repeating it would never consume this number; stepping over
            // it keeps the loop moving.
            ++i;
            continue;
        } else if (command == u'M') {
            // Further pairs after a move are lines: "M0 0 10 0" moves to the origin, then draws to
            // (10, 0).
            command = u'L';
        } else if (command == u'm') {
            command = u'l';
        }

        const int count = operandCount(command);
        qreal n[7] = {};
        bool enough = true;
        for (int k = 0; k < count; ++k) {
            if (i >= tokens.size() || !tokens[i].command.isNull()) {
                enough = false;
                break;
            }
            n[k] = tokens[i++].number;
        }
        if (!enough) {
            // The segments read so far stay in the returned path; only the flag reports the
            // failure.
            good = false;
            break;
        }

        const bool relative = command.isLower();
        // Fixed for the whole segment: relative control points and end points all count from where
        // the segment starts.
        const QPointF origin = relative ? current : QPointF(0, 0);
        auto at = [&](int k) { return QPointF(n[k], n[k + 1]) + origin; };
        std::optional<QPointF> cubic;
        std::optional<QPointF> quad;

        switch (command.toUpper().unicode()) {
        case 'M':
            current = at(0);
            subpathStart = current;
            path.moveTo(current);
            break;
        case 'L':
            current = at(0);
            path.lineTo(current);
            break;
        case 'H':
            current = QPointF(n[0] + (relative ? current.x() : 0), current.y());
            path.lineTo(current);
            break;
        case 'V':
            current = QPointF(current.x(), n[0] + (relative ? current.y() : 0));
            path.lineTo(current);
            break;
        case 'C': {
            const QPointF c1 = at(0), c2 = at(2), end = at(4);
            path.cubicTo(c1, c2, end);
            cubic = c2;
            current = end;
            break;
        }
        case 'S': {
            // Mirrors the previous control point about the current one: with current (10, 0) and
            // last control (8, 4), c1 is (12, -4).
            const QPointF c1 = lastCubic ? 2 * current - *lastCubic : current;
            const QPointF c2 = at(0), end = at(2);
            path.cubicTo(c1, c2, end);
            cubic = c2;
            current = end;
            break;
        }
        case 'Q': {
            const QPointF c = at(0), end = at(2);
            path.quadTo(c, end);
            quad = c;
            current = end;
            break;
        }
        case 'T': {
            const QPointF c = lastQuad ? 2 * current - *lastQuad : current;
            const QPointF end = at(0);
            path.quadTo(c, end);
            // The mirrored point is remembered too, so a run of T commands keeps reflecting.
            quad = c;
            current = end;
            break;
        }
        case 'A': {
            // Only the end point can be relative; radii, rotation and flags are used as read.
            const QPointF end = QPointF(n[5], n[6]) + origin;
            arcTo(path, current, n[0], n[1], n[2], n[3] != 0, n[4] != 0, end);
            current = end;
            break;
        }
        case 'Z':
            path.closeSubpath();
            // A command that follows without a move continues from the start of the closed
            // subpath.
            current = subpathStart;
            break;
        default:
            break;
        }
        // Both are empty unless this command set them, so S after a line, or after Q, takes the
        // current point as its first control.
        lastCubic = cubic;
        lastQuad = quad;
    }
    // Empty data counts as success and yields an empty path.
    if (ok) *ok = good;
    return path;
}
