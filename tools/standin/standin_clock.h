#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

// The stand-in's time and its timers. Under test the clock is manual: it stands still until
// the control route advances it, and the timers fall due as it passes them. Otherwise it
// follows the wall clock and the timers fire on their own.
class StandinClock : public QObject {
    Q_OBJECT
public:
    explicit StandinClock(bool manual, QObject* parent = nullptr);

    qint64 nowMs() const;
    QString nowIso() const { return iso(nowMs()); }
    static QString iso(qint64 ms);   // 2025-03-01T12:00:00.000Z

    // Runs `fn` once `delayMs` from now; the id cancels it.
    quint64 schedule(qint64 delayMs, std::function<void()> fn);
    void cancel(quint64 id);
    void cancelAll();
    // Drops every timer and goes back to the wall clock's time, or to `atMs` when given, so that
    // nothing a test did before (advances included) shows in what comes after; a manual clock
    // stands still from here.
    void restart(std::optional<qint64> atMs = std::nullopt);

    // Moves time forward, running every timer that falls due on the way at its own time, in
    // order (also timers scheduled by those). Gives how many ran.
    int advance(qint64 ms);

private:
    struct Entry {
        qint64 due;
        quint64 id;
        std::function<void()> fn;
    };

    int runDue(qint64 until);
    void arm();

    bool manual_;
    qint64 startMs_;
    qint64 offsetMs_ = 0;
    quint64 nextId_ = 1;
    std::vector<Entry> entries_;
    QTimer timer_;
};
