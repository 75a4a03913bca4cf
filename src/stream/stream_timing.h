#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// What a stream did since the previous reading and how long a picture waits on its way, from
// the peer connection's standard statistics reports. Made by WebRtcSession::readTiming.
struct StreamTiming {
    using Duration = std::chrono::microseconds;

    std::optional<Duration> videoTarget;    // video jitter-buffer target delay per emitted frame
    std::optional<Duration> audioTarget;    // audio jitter-buffer target delay per emitted sample
    std::optional<Duration> rtt;            // round trip of the selected candidate pair
    std::optional<Duration> jitterBuffer;   // video jitter-buffer delay per emitted frame
    std::optional<Duration> decode;         // decode time per decoded frame
    std::optional<QString> path;            // "direct", "relay UDP" or "relay TCP"
    std::optional<double> fps;
    int freezes = 0;                        // video freezes in the interval
    Duration frozenFor{0};                  // freeze time in the interval
    int keyframeRequests = 0;               // picture-loss indications sent in the interval
    int lost = 0;                           // video packets lost in the interval
    int framesDropped = 0;                  // pictures due to be shown in the interval but replaced by a newer one first
    std::optional<Duration> audioBuffer;    // audio jitter-buffer delay per emitted sample
    std::optional<Duration> avOffset;       // audio/video playout offset
    std::optional<Duration> audioJitter;    // audio arrival jitter
    std::optional<double> avDrift;          // change of the offset in milliseconds per minute
    std::optional<double> kbps;             // received video bit rate
    std::optional<double> availableKbps;    // the selected pair's available incoming bit rate

    // Round trip, jitter buffer and decoding together, a missing one as zero; none when all are.
    std::optional<Duration> visible() const;

    // The average per unit of a cumulative total over a cumulative count, since the previous
    // values (or since the start when there are none, or the counter restarted).
    static std::optional<Duration> perUnit(std::optional<double> previousTotal, std::optional<double> previousCount,
                                           std::optional<double> total, std::optional<double> count);
};

// Audio and video playout times in milliseconds → how far the picture is behind the sound.
std::optional<StreamTiming::Duration> avSyncOffset(std::optional<double> audioPlayout, std::optional<double> videoPlayout);
// Milliseconds per minute that the offset moved since it was first seen `elapsed` ago.
std::optional<double> avSyncDrift(std::chrono::milliseconds elapsed, std::optional<StreamTiming::Duration> firstOffset,
                                  std::optional<StreamTiming::Duration> offset);

// The cumulative counters of the previous reading, kept for the life of one session.
class StreamTimingBaselines {
public:
    // Throws nothing; a statistic in an unexpected form counts as missing.
    StreamTiming read(const QList<QJsonObject>& reports, qint64 nowMs);
    // Where the last round trip came from: "ice", "ice avg" or none.
    const std::optional<QString>& rttSource() const { return rttSource_; }

    // A statistic as a number: a number, or a text that parses as one.
    static std::optional<double> statNum(const QJsonObject& report, QLatin1StringView name);

private:
    struct Buffer {
        std::optional<double> delay;
        std::optional<double> target;
        std::optional<double> emitted;
    };
    struct Counter {
        std::optional<double> previous;
        // The growth since the previous value (0 when either is missing or it shrank); the
        // value becomes the next baseline when present.
        double grow(std::optional<double> value);
    };
    struct RttSample {
        QString pairId;
        double total = 0;
        double responses = 0;
    };
    struct HeldRtt {
        QString pairId;
        double seconds = 0;
        qint64 atMs = 0;
    };

    static void readBuffer(const QJsonObject& report, Buffer& baseline, std::optional<StreamTiming::Duration>& target,
                           std::optional<StreamTiming::Duration>& buffer);
    std::optional<StreamTiming::Duration> pairRtt(const QJsonObject& pair, qint64 nowMs);

    Buffer video_;
    Buffer audio_;
    std::optional<StreamTiming::Duration> firstOffset_;
    qint64 firstOffsetAtMs_ = 0;
    std::optional<double> decodeTotal_;
    std::optional<double> framesDecoded_;
    std::optional<qint64> readAtMs_;
    std::optional<double> bytes_;
    qint64 bytesAtMs_ = 0;
    Counter freezes_;
    Counter freezeTime_;
    Counter plis_;
    Counter lost_;
    Counter dropped_;
    std::optional<RttSample> rttSample_;
    std::optional<HeldRtt> held_;
    std::optional<QString> rttSource_;
};
