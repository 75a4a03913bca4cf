#pragma once

#include <QEasingCurve>
#include <QPointF>

// The named animation curves of the design system.
namespace Curves {

// The standard ease-out, cubic-bezier(0, 0, 0.58, 1): quick start, gentle landing.
inline QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// The standard ease-in-out, cubic-bezier(0.42, 0, 0.58, 1).
inline QEasingCurve easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

inline QEasingCurve easeOutCubic() { return QEasingCurve(QEasingCurve::OutCubic); }

inline QEasingCurve linear() { return QEasingCurve(QEasingCurve::Linear); }

}  // namespace Curves
