#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// What a stream did since the previous reading and how long a picture waits on its way, from
// the peer connection's standard statistics reports. A reading as it was taken: only
// StreamTimingBaselines::read makes one, and nothing changes it afterwards.
class StreamTiming {
public:
    using Duration = std::chrono::microseconds;

    // Video jitter-buffer target delay per emitted frame.
    const std::optional<Duration>& videoTarget() const { return videoTarget_; }
    // Audio jitter-buffer target delay per emitted sample.
    const std::optional<Duration>& audioTarget() const { return audioTarget_; }
    // Round trip of the selected candidate pair.
    const std::optional<Duration>& rtt() const { return rtt_; }
    // Video jitter-buffer delay per emitted frame.
    const std::optional<Duration>& jitterBuffer() const { return jitterBuffer_; }
    // Decode time per decoded frame.
    const std::optional<Duration>& decode() const { return decode_; }
    // "direct", "relay UDP" or "relay TCP".
    const std::optional<QString>& path() const { return path_; }
    const std::optional<double>& fps() const { return fps_; }
    // Video freezes, their time, picture-loss indications sent and video packets lost in the interval.
    int freezes() const { return freezes_; }
    Duration frozenFor() const { return frozenFor_; }
    int keyframeRequests() const { return keyframeRequests_; }
    int lost() const { return lost_; }
    // Pictures due to be shown in the interval but replaced by a newer one first.
    int framesDropped() const { return framesDropped_; }
    // Audio jitter-buffer delay per emitted sample.
    const std::optional<Duration>& audioBuffer() const { return audioBuffer_; }
    // How far the picture plays behind the sound.
    const std::optional<Duration>& avOffset() const { return avOffset_; }
    // Audio arrival jitter.
    const std::optional<Duration>& audioJitter() const { return audioJitter_; }
    // Change of the offset in milliseconds per minute.
    const std::optional<double>& avDrift() const { return avDrift_; }
    // Received video bit rate, and the selected pair's available incoming bit rate.
    const std::optional<double>& kbps() const { return kbps_; }
    const std::optional<double>& availableKbps() const { return availableKbps_; }

    // Round trip, jitter buffer and decoding together, a missing one as zero; none when all are.
    std::optional<Duration> visible() const;

    // The average per unit of a cumulative total over a cumulative count, since the previous
    // values (or since the start when there are none, or the counter restarted).
    static std::optional<Duration> perUnit(std::optional<double> previousTotal, std::optional<double> previousCount,
                                           std::optional<double> total, std::optional<double> count);

private:
    friend class StreamTimingBaselines;
    StreamTiming() = default;

    std::optional<Duration> videoTarget_;
    std::optional<Duration> audioTarget_;
    std::optional<Duration> rtt_;
    std::optional<Duration> jitterBuffer_;
    std::optional<Duration> decode_;
    std::optional<QString> path_;
    std::optional<double> fps_;
    int freezes_ = 0;
    Duration frozenFor_{0};
    int keyframeRequests_ = 0;
    int lost_ = 0;
    int framesDropped_ = 0;
    std::optional<Duration> audioBuffer_;
    std::optional<Duration> avOffset_;
    std::optional<Duration> audioJitter_;
    std::optional<double> avDrift_;
    std::optional<double> kbps_;
    std::optional<double> availableKbps_;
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
