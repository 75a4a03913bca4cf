#pragma once

#include "util/lifetime.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class ClockTimer;
class QAbstractScrollArea;
class Spinner;

// Pull-to-refresh on a desktop: turning the wheel (or sliding on a touchpad) further up while a
// list is already at its top pulls it; once pulled far enough, the refresh runs and a spinner
// shows at the top until it completes. A pause in the pull lets it go.
class PullToRefresh : public QObject {
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<>()>;

    static constexpr qreal threshold = 80;                        // pixels pulled past the top
    static constexpr qreal pixelsPerNotch = 40;                    // a wheel's notch (120)
    static constexpr std::chrono::milliseconds letGo{300};        // a pause this long ends a pull
    static constexpr int spinnerSize = 20;
    static constexpr int spinnerTop = 10;

    PullToRefresh(QAbstractScrollArea* area, Refresh refresh);
    ~PullToRefresh() override;

    bool refreshing() const { return refreshing_; }
    qreal pulled() const { return pulled_; }
    Spinner* indicator() const { return spinner_; }

signals:
    void refreshStarted();
    void refreshEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> run();
    void place();

    QPointer<QAbstractScrollArea> area_;
    // Compared with, never followed: the filter meets their events while they are destroyed.
    const QObject* areaObject_ = nullptr;
    const QObject* viewportObject_ = nullptr;
    Refresh refresh_;
    Spinner* spinner_;
    std::unique_ptr<ClockTimer> letGo_;
    qreal pulled_ = 0;
    bool refreshing_ = false;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
