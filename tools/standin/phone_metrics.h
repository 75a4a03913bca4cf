#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class Phones;
class StandinClock;
class StreamSessions;

// Every online phone reports its measurements on the realtime channel every 5 s of the
// stand-in's clock: CPU, memory and storage, and its frame rates while a stream session is open.
class PhoneMetrics {
public:
    using Publish = std::function<void(const QString& accountId, const QJsonObject& event)>;
    static constexpr qint64 intervalMs = 5000;
    static constexpr double fpsTarget = 30;
    static constexpr double fpsProduced = 29;

    PhoneMetrics(StandinClock& clock, const Phones& phones, const StreamSessions& streams, Publish publish);

    // Starts the round; the clock's restart drops it, so a reset starts it again.
    void start();

private:
    void round();

    StandinClock& clock_;
    const Phones& phones_;
    const StreamSessions& streams_;
    Publish publish_;
};
