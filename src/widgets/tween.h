#pragma once

#include <QEasingCurve>
#include <QObject>

#include <chrono>

class QVariantAnimation;

// A number that moves to its target over a fixed duration and curve, or jumps there when the
// platform asks for reduced motion. Controls paint from value() and repaint on changed().
class Tween : public QObject {
    Q_OBJECT
public:
    Tween(qreal value, std::chrono::milliseconds duration, QEasingCurve curve, QObject* parent);

    qreal value() const { return value_; }
    qreal target() const { return target_; }
    bool isRunning() const;

    // Moves from the current value; a target already being approached is left alone. With
    // `animate` off (nobody can see the change, say) it jumps.
    void animateTo(qreal target, bool animate = true);
    // Sets the value at once.
    void jumpTo(qreal target);

signals:
    void changed();

private:
    void set(qreal value);

    QVariantAnimation* animation_;
    qreal value_;
    qreal target_;
};
