#pragma once

#include "models/preference_choices.h"
#include "stream/stream_timing.h"
#include "stream/viewer_stats.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class AdaptiveQuality;
class ClockTimer;
class PhoneStream;

// The figures of a live stream: a reading of the current attempt's session every 2 s (and one
// a second after its peer connects), the latency pill smoothed from it or, while WebRTC gives no
// round trip, from the gateway's pings, "client_stats" to the gateway, the audio/video sync log,
// the automatic quality and the quality the gateway announces. Made by its PhoneStream, which it
// follows: started again on every attempt's link, stopped with the stream; its timers run on
// the stream's clock. What it needs from above the stream comes through the stream's needs; it
// tells of new figures through `changed` and of a picture eased for the connection through
// `eased`.
class StreamStats : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds period{2};
    static constexpr std::chrono::seconds afterConnect{1};
    static constexpr std::chrono::seconds syncLogGap{30};

    explicit StreamStats(PhoneStream& stream);
    ~StreamStats() override;

    // A new attempt's link: the tick starts again, and the automatic quality, its refusal and
    // the smoothed latency start afresh. The link's quality messages are followed until the
    // attempt is retired.
    void start();
    // The attempt is retried (the stream's `retrying`): no tick, and no figures, until the next
    // link.
    void reset();
    // The stream went: no more ticks.
    void stop();
    // The peer connected: a reading a second later.
    void peerConnected();
    // The automatic quality starts afresh from the phone's stored quality, also after the
    // service refused a change.
    void rearmAutoQuality();

    // Reads the session's figures now: one reading at a time, and none of a session replaced
    // meanwhile. The pill, the report to the gateway and the automatic quality follow from it.
    QCoro::Task<> read();
    // Sets the latency pill to `ms` and its class.
    void setPill(int ms);

    // Where the pill's latency comes from: "ws ping" or the WebRTC session's round-trip source.
    const QString& latencySource() const { return latencySource_; }
    // The figures of the last interval; none before the first reading of an attempt.
    const std::optional<StreamTiming>& timing() const { return timing_; }
    // The last round trip measured, before smoothing.
    int rawRttMs() const { return rawRttMs_; }
    // Touch moves sent per second over the last interval.
    double movesPerSecond() const { return movesPerSecond_; }
    // The quality the gateway last announced, kept across retries.
    std::optional<StreamQualityChoice> gatewayQuality() const { return gatewayQuality_; }
    // The service refused an automatic change: no more until the next connect.
    bool autoQualityOff() const { return autoQualityOff_; }

signals:
    // New figures, a new latency or a new announced quality.
    void changed();
    // The picture was eased to `choice` for the connection: worth telling the user.
    void eased(StreamQualityChoice choice);

private:
    friend class StreamStatsProbe;

    void tick();
    int smoothLatency(int ms);
    void logSyncSample(const StreamTiming& timing);
    void onGatewayPing(std::chrono::microseconds roundTrip);
    void onGatewayQuality(StreamQualityChoice choice, const QString& reason);
    QCoro::Task<> adapt(StreamTiming timing);

    PhoneStream& stream_;
    ClockTimer* tick_ = nullptr;
    ClockTimer* afterConnect_ = nullptr;
    int rawRttMs_ = 24;
    LatencySmoother latencySamples_;
    QString latencySource_ = ViewerStats::wsPing;
    std::optional<StreamTiming> timing_;
    double movesPerSecond_ = 0;
    std::unique_ptr<AdaptiveQuality> autoQuality_;
    bool autoQualityOff_ = false;
    // The connect whose reading is still out: the ticks meanwhile are skipped.
    std::optional<int> readFor_;
    std::optional<StreamQualityChoice> gatewayQuality_;
    std::optional<qint64> lastSyncLogMs_;
};
