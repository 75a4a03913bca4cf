#pragma once

#include <QObject>

#include <chrono>

class ClockTimer;

// The wait before a code or a link may be sent again: whole seconds counted down on the
// process's clock. It belongs to the sheet that shows it, so it stops when the sheet goes.
class ResendCooldown : public QObject {
    Q_OBJECT
public:
    static constexpr int seconds = 60;
    static constexpr std::chrono::milliseconds tick{1000};

    explicit ResendCooldown(QObject* parent);

    // Seconds left; 0 when sending is allowed.
    int left() const { return left_; }
    bool running() const { return left_ > 0; }
    // From the full wait again, whatever was left.
    void start();
    void stop();

signals:
    void changed();

private:
    void ticked();

    ClockTimer* timer_;
    int left_ = 0;
};
