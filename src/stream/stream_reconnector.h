#pragma once

#include "stream/gateway_end.h"
#include "stream/reconnect_backoff.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Clock;
class ClockTimer;

// Decides whether a dropped stream is reconnected automatically and when: at once for the
// first drop after a success, then with the backoff's growing delays, never after a final
// end, and at most eight attempts in a row. One attempt is pending at a time.
class StreamReconnector : public QObject {
    Q_OBJECT
public:
    static constexpr int maxAttempts = 8;

    // `onReconnect` runs with the attempt's reason when a scheduled attempt is due.
    explicit StreamReconnector(std::function<void(const QString& reason)> onReconnect,
                               ReconnectBackoff backoff = ReconnectBackoff(), QObject* parent = nullptr);
    StreamReconnector(std::function<void(const QString& reason)> onReconnect, ReconnectBackoff backoff,
                      Clock& clock, QObject* parent = nullptr);
    ~StreamReconnector() override;

    // The live stream dropped; true when an attempt is scheduled or already pending.
    bool dropped(const QString& reason, const std::optional<GatewayEnd>& end = std::nullopt);
    // An attempt failed; true when another one is scheduled.
    bool failed(const QString& reason);
    // The stream works again: the count starts afresh and a pending attempt is dropped.
    void succeeded();
    // Drops a pending attempt; the count stays.
    void cancel();

    // An attempt is pending, or a run of attempts has not ended in success (also after
    // giving up): a failure now belongs to an automatic sequence.
    bool active() const;
    bool pending() const;
    int attempts() const { return attempts_; }

    // False for an end that must never be followed by an automatic reconnect.
    static bool mayReconnect(const GatewayEnd& end);

private:
    bool schedule(const QString& reason, std::chrono::milliseconds delay);

    std::function<void(const QString&)> onReconnect_;
    ReconnectBackoff backoff_;
    ClockTimer* timer_ = nullptr;
    QString pendingReason_;
    int attempts_ = 0;
};
