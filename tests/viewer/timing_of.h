/*
 * Turns a handful of wanted figures into two statistics reports and runs both through a reader
 * that works with differences. Tests fill a Figures by chaining setters and pass it to timingOf,
 * which writes an earlier report with zeroed counters and a later one whose totals give the wanted
 * rates and averages. An optional figure that is not set is left out of the reports, so a test can
 * tell an absent figure from a zero one.
 */
#pragma once

// StreamTiming values for the viewer's rules, read the only way one is made: from statistics
// reports through StreamTimingBaselines, the reading before them taken `interval` earlier.
#include "stream/stream_timing.h"

#include <QJsonObject>
#include <QList>

#include <chrono>
#include <cmath>
#include <optional>

namespace viewer_test {

// The figures of one interval, set in a chain: Figures().rtt(40.6).fps(29.6).
struct Figures {
    std::optional<double> rttMs;           // the selected pair's current round trip
    std::optional<double> bufferMs;        // video jitter-buffer delay per frame
    std::optional<double> decodeMs;        // per frame
    std::optional<double> fpsValue;
    std::optional<double> kbpsValue;
    std::optional<double> availableKbps;   // on the pair
    std::optional<double> audioBufferMs;
    std::optional<double> audioJitterMs;
    std::optional<double> avOffsetMs;      // the picture behind the sound
    std::optional<double> driftPerMinute;  // the offset's change since it was first seen 10 min earlier
    // The counts have no unset state: they go into the video report even when they are 0.
    int lostCount = 0;
    int freezeCount = 0;
    double frozenSeconds = 0;
    int keyframeCount = 0;
    bool tcpRelay = false;                 // else a direct pair, when there is one
    bool withPair = false;                 // a pair even without a round trip

    Figures& rtt(double ms) { return set(rttMs, ms); }
    Figures& buffer(double ms) { return set(bufferMs, ms); }
    Figures& decode(double ms) { return set(decodeMs, ms); }
    Figures& fps(double rate) { return set(fpsValue, rate); }
    Figures& kbps(double rate) { return set(kbpsValue, rate); }
    Figures& available(double rate) { return set(availableKbps, rate); }
    Figures& audioBuffer(double ms) { return set(audioBufferMs, ms); }
    Figures& audioJitter(double ms) { return set(audioJitterMs, ms); }
    Figures& offset(double ms) { return set(avOffsetMs, ms); }
    Figures& drift(double msPerMinute) { return set(driftPerMinute, msPerMinute); }
    Figures& lost(int packets) { lostCount = packets; return *this; }
    Figures& froze(int count, double seconds) { freezeCount = count; frozenSeconds = seconds; return *this; }
    Figures& keyframes(int count) { keyframeCount = count; return *this; }
    Figures& relayTcp() { tcpRelay = true; return *this; }
    Figures& pair() { withPair = true; return *this; }

private:
    // Returns the object itself so that calls can be chained. On a temporary the returned
    // reference is valid only until the end of the full expression, so pass the chain straight to
    // timingOf or copy it.
    Figures& set(std::optional<double>& field, double value) {
        field = value;
        return *this;
    }
};

inline StreamTiming timingOf(const Figures& f) {
    constexpr qint64 t0 = 1'700'000'000'000;
    constexpr double playout = 5'000'000;
    // Drift needs the long interval because it is given per minute and measured over ten. Totals
    // that depend on time, such as the bytes below, are scaled with whichever interval is chosen.
    const qint64 interval = f.driftPerMinute ? 600'000 : 2'000;
    // Takes the figures by value, so the caller's object stays without id and type. Using the same
    // ids in both reports is what ties the later one to its baseline.
    const auto report = [](const char* id, const char* type, QJsonObject figures) {
        figures.insert("id", id);
        figures.insert("type", type);
        return figures;
    };

    // With counters starting at zero, the later totals are also the increase over the interval.
    QJsonObject before{{"kind", "video"}, {"packetsLost", 0}, {"freezeCount", 0}, {"totalFreezesDuration", 0}, {"pliCount", 0}};
    if (f.kbpsValue) before.insert("bytesReceived", 0);
    QJsonObject audioBefore{{"kind", "audio"}};
    // Drift takes effect only together with an offset. Set alone it just lengthens the interval.
    if (f.avOffsetMs && f.driftPerMinute) {
        // Drift counts whole milliseconds of change: 10 minutes make a tenth of a millisecond per minute.
        const double first = *f.avOffsetMs - std::round(*f.driftPerMinute * 10);
        // For an offset of 40 and a drift of 1.5 per minute the first offset is 40 - 15 = 25, and
        // the later report brings it to 40 after ten minutes.
        before.insert("estimatedPlayoutTimestamp", playout + first);
        audioBefore.insert("estimatedPlayoutTimestamp", playout);
    }

    QJsonObject video{{"kind", "video"},
                      {"packetsLost", f.lostCount},
                      {"freezeCount", f.freezeCount},
                      {"totalFreezesDuration", f.frozenSeconds},
                      {"pliCount", f.keyframeCount}};
    // Kilobits per second become bytes over the interval: 800 kbps for 2 s is 800 × 1000 / 8 × 2 =
    // 200000 bytes.
    if (f.kbpsValue) video.insert("bytesReceived", *f.kbpsValue * 1000 / 8 * (double(interval) / 1000));
    // The report holds a total in seconds and a frame count, not an average. 40 ms over 100 frames
    // becomes a total of 4 s, and dividing by the count gives 40 ms back. Decode time and the
    // audio buffer are written the same way.
    if (f.bufferMs) {
        video.insert("jitterBufferDelay", *f.bufferMs / 1000 * 100);
        video.insert("jitterBufferEmittedCount", 100);
    }
    if (f.decodeMs) {
        video.insert("totalDecodeTime", *f.decodeMs / 1000 * 100);
        video.insert("framesDecoded", 100);
    }
    if (f.fpsValue) video.insert("framesPerSecond", *f.fpsValue);
    QJsonObject audio{{"kind", "audio"}};
    if (f.audioBufferMs) {
        audio.insert("jitterBufferDelay", *f.audioBufferMs / 1000 * 100);
        audio.insert("jitterBufferEmittedCount", 100);
    }
    if (f.audioJitterMs) audio.insert("jitter", *f.audioJitterMs / 1000);
    // The sound stays at the common base and the picture carries the whole offset, so the two
    // stamps differ by exactly avOffsetMs.
    if (f.avOffsetMs) {
        video.insert("estimatedPlayoutTimestamp", playout + *f.avOffsetMs);
        audio.insert("estimatedPlayoutTimestamp", playout);
    }

    QList<QJsonObject> reports{report("in-v", "inbound-rtp", video), report("in-a", "inbound-rtp", audio)};
    // A round trip or an available rate implies a pair. relayTcp alone does not make one, so
    // combine it with pair() or one of those figures.
    if (f.rttMs || f.withPair || f.availableKbps) {
        // The candidate ids must equal the ids of the two reports added below, since they link the
        // pair to its ends.
        QJsonObject pair{{"state", "succeeded"}, {"nominated", true}, {"localCandidateId", "l"}, {"remoteCandidateId", "r"}};
        // Round trips are reported in seconds, so 40.6 ms is written as 0.0406. The available rate
        // goes the other way, from kilobits to bits.
        if (f.rttMs) pair.insert("currentRoundTripTime", *f.rttMs / 1000);
        if (f.availableKbps) pair.insert("availableIncomingBitrate", *f.availableKbps * 1000);
        reports << report("pair-1", "candidate-pair", pair);
        reports << report("l", "local-candidate", f.tcpRelay ? QJsonObject{{"candidateType", "relay"}, {"relayProtocol", "tcp"}}
                                                             : QJsonObject{{"candidateType", "host"}});
        reports << report("r", "remote-candidate", QJsonObject{{"candidateType", "host"}});
    }

    StreamTimingBaselines baselines;
    // The first read serves just to set the baseline and its result is dropped. The baselines are
    // new for each call, so calls do not affect one another.
    baselines.read({report("in-v", "inbound-rtp", before), report("in-a", "inbound-rtp", audioBefore)}, t0);
    return baselines.read(reports, t0 + interval);
}

}  // namespace viewer_test
