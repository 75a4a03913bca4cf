#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

// Requests a phone window must let finish before its process ends (the stream session's
// close), each awaited for at most a bound when the window exits.
class ExitHold {
public:
    ExitHold();
    ~ExitHold();
    ExitHold(const ExitHold&) = delete;
    ExitHold& operator=(const ExitHold&) = delete;

    // Runs `request` to its end; failures are logged under "viewer window".
    void hold(QCoro::Task<> request);
    int pending() const;
    // Completes when every held request has ended, or after `limit` by the clock.
    QCoro::Task<> settle(std::chrono::milliseconds limit);

private:
    struct Held;
    std::shared_ptr<Held> held_;
};
