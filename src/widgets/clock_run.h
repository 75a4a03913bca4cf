#pragma once

#include <QObject>

#include <chrono>

class ClockTimer;

// A run from 0 to 1 over a fixed time on the process's clock, so tests move it by advancing
// the clock (Tween runs on Qt's own animation timer, which they cannot). It ends at once when
// the platform asks for reduced motion.
class ClockRun : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds frame{16};

    ClockRun(std::chrono::milliseconds duration, QObject* parent);

    void start();
    bool isRunning() const;
    qreal progress() const { return progress_; }

signals:
    void changed();
    void finished();

private:
    void tick();

    std::chrono::milliseconds duration_;
    ClockTimer* timer_ = nullptr;
    qint64 startedMs_ = 0;
    qreal progress_ = 1;
};
