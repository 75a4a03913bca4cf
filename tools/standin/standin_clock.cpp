#include "standin_clock.h"

#include <QDateTime>

#include <algorithm>

StandinClock::StandinClock(bool manual, QObject* parent)
    : QObject(parent), manual_(manual), startMs_(QDateTime::currentMSecsSinceEpoch()) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        runDue(nowMs());
        arm();
    });
}

qint64 StandinClock::nowMs() const {
    return (manual_ ? startMs_ : QDateTime::currentMSecsSinceEpoch()) + offsetMs_;
}

QString StandinClock::iso(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

quint64 StandinClock::schedule(qint64 delayMs, std::function<void()> fn) {
    const quint64 id = nextId_++;
    entries_.push_back(Entry{nowMs() + std::max<qint64>(0, delayMs), id, std::move(fn)});
    arm();
    return id;
}

void StandinClock::cancel(quint64 id) {
    std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
    arm();
}

void StandinClock::cancelAll() {
    entries_.clear();
    timer_.stop();
}

void StandinClock::restart(std::optional<qint64> atMs) {
    cancelAll();
    startMs_ = atMs.value_or(QDateTime::currentMSecsSinceEpoch());
    offsetMs_ = 0;
}

int StandinClock::advance(qint64 ms) {
    const qint64 target = nowMs() + std::max<qint64>(0, ms);
    const int ran = runDue(target);
    offsetMs_ += target - nowMs();
    arm();
    return ran;
}

int StandinClock::runDue(qint64 until) {
    int ran = 0;
    for (;;) {
        const auto next = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.id < b.id;
        });
        if (next == entries_.end() || next->due > until) return ran;
        const Entry entry = std::move(*next);
        entries_.erase(next);
        if (manual_ && entry.due > nowMs()) offsetMs_ += entry.due - nowMs();
        entry.fn();
        ++ran;
    }
}

void StandinClock::arm() {
    if (manual_ || entries_.empty()) {
        timer_.stop();
        return;
    }
    qint64 due = entries_.front().due;
    for (const Entry& entry : entries_) due = std::min(due, entry.due);
    timer_.start(static_cast<int>(std::clamp<qint64>(due - nowMs(), 0, 24 * 3600 * 1000)));
}
