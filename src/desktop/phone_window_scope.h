#pragma once

#include "theme/single_child_frame.h"

#include <qcoro/qcorotask.h>

#include <functional>

class ExitHold;

// Tells the screens below it that they run in a phone window: which phone it shows, how to
// close the window, and where to register a request that must finish before the process ends.
class PhoneWindowScope : public SingleChildFrame {
    Q_OBJECT
public:
    PhoneWindowScope(QString phoneId, std::function<void()> close, ExitHold& exitHold, QWidget* child,
                     QWidget* parent = nullptr);

    // The nearest scope above `context`; null outside a phone window.
    static PhoneWindowScope* of(const QWidget* context);

    const QString& phoneId() const { return phoneId_; }
    // Ends the window (and its process) once held requests are done.
    void close() const;
    // `request` (the stream session's close) is awaited, within a bound, before the process exits.
    void holdExit(QCoro::Task<> request) const;
    // The same, for a screen to keep: the screen goes when the window's content is torn down,
    // when the scope above it is already half gone, but the exit hold outlives them both.
    std::function<void(QCoro::Task<>)> exitHolder() const;

private:
    QString phoneId_;
    std::function<void()> close_;
    ExitHold& exitHold_;
};
