#pragma once

#include <QEasingCurve>
#include <QObject>

#include <chrono>
#include <optional>

class ClockRun;

// A value moving to a target over a given time on the process's clock (so tests move it by
// advancing the clock), eased by a curve. Jumps when the platform asks for reduced motion.
class ClockTween : public QObject {
    Q_OBJECT
public:
    ClockTween(qreal value, std::chrono::milliseconds duration, QEasingCurve curve, QObject* parent);

    qreal value() const { return value_; }
    qreal target() const { return to_; }
    bool isRunning() const;
    // From the value now; `duration` replaces the default for this run.
    void animateTo(qreal target, std::optional<std::chrono::milliseconds> duration = std::nullopt);
    void jumpTo(qreal target);

signals:
    void changed();
    void finished();

private:
    void step();
    void drop();

    std::chrono::milliseconds duration_;
    QEasingCurve curve_;
    ClockRun* run_ = nullptr;
    qreal from_ = 0;
    qreal to_ = 0;
    qreal value_ = 0;
};
