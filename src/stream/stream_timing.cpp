#include "stream/stream_timing.h"

#include "stream/webrtc_session.h"

#include <QHash>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Duration = StreamTiming::Duration;

namespace {

constexpr double minElapsedSeconds = 0.2;
constexpr double maxOffsetMs = 10000;
constexpr qint64 rttHeldMs = 20000;
// Far beyond any real figure; keeps a wild one from overflowing the conversion.
constexpr double maxMicros = 1e15;

std::optional<Duration> fromSeconds(double seconds) {
    const double micros = seconds * 1e6;
    if (!std::isfinite(micros)) return std::nullopt;
    return Duration(std::llround(std::clamp(micros, -maxMicros, maxMicros)));
}

int rounded(double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 1e9))); }

bool isKind(const QJsonObject& report, QLatin1StringView kind) {
    return report.value("type"_L1) == "inbound-rtp"_L1 &&
           (report.value("kind"_L1) == kind || report.value("mediaType"_L1) == kind);
}

std::optional<QJsonObject> firstInbound(const QList<QJsonObject>& reports, QLatin1StringView kind) {
    for (const QJsonObject& report : reports) {
        if (isKind(report, kind)) return report;
    }
    return std::nullopt;
}

std::optional<QString> textOf(const QJsonObject& report, QLatin1StringView name) {
    const QJsonValue value = report.value(name);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

QString pathOf(const QJsonObject& pair, const QHash<QString, QJsonObject>& byId) {
    const QJsonObject local = byId.value(pair.value("localCandidateId"_L1).toString());
    const QJsonObject remote = byId.value(pair.value("remoteCandidateId"_L1).toString());
    if (local.value("candidateType"_L1) != "relay"_L1 && remote.value("candidateType"_L1) != "relay"_L1) return u"direct"_s;
    const QString protocol =
        textOf(local, "relayProtocol"_L1).value_or(textOf(remote, "relayProtocol"_L1).value_or(textOf(local, "protocol"_L1).value_or(QString())))
            .toLower();
    return protocol.contains("tcp"_L1) || protocol.contains("tls"_L1) ? u"relay TCP"_s : u"relay UDP"_s;
}

}  // namespace

std::optional<Duration> StreamTiming::visible() const {
    if (!rtt_ && !jitterBuffer_ && !decode_) return std::nullopt;
    return rtt_.value_or(Duration(0)) + jitterBuffer_.value_or(Duration(0)) + decode_.value_or(Duration(0));
}

std::optional<Duration> StreamTiming::perUnit(std::optional<double> previousTotal, std::optional<double> previousCount,
                                              std::optional<double> total, std::optional<double> count) {
    if (!total || !count) return std::nullopt;
    double sum = *total;
    double units = *count;
    if (previousTotal && previousCount) {
        if (*count == *previousCount) return std::nullopt;
        // A smaller count means the counters restarted: the new totals stand as they are.
        if (*count > *previousCount) {
            sum = *total - *previousTotal;
            units = *count - *previousCount;
        }
    }
    if (units <= 0 || sum < 0) return std::nullopt;
    return fromSeconds(sum / units);
}

std::optional<Duration> avSyncOffset(std::optional<double> audioPlayout, std::optional<double> videoPlayout) {
    if (!audioPlayout || !videoPlayout || *audioPlayout <= 0 || *videoPlayout <= 0) return std::nullopt;
    const double difference = *videoPlayout - *audioPlayout;
    if (!(std::abs(difference) <= maxOffsetMs)) return std::nullopt;
    return fromSeconds(difference / 1000);
}

std::optional<double> avSyncDrift(std::chrono::milliseconds elapsed, std::optional<Duration> firstOffset,
                                  std::optional<Duration> offset) {
    if (!firstOffset || !offset) return std::nullopt;
    const double minutes = double(elapsed.count()) / 60000;
    if (minutes < 1) return std::nullopt;
    // The change itself is cut to whole milliseconds; cutting each offset first would be up to
    // a millisecond off.
    const auto moved = std::chrono::duration_cast<std::chrono::milliseconds>(*offset - *firstOffset);
    return double(moved.count()) / minutes;
}

std::optional<double> StreamTimingBaselines::statNum(const QJsonObject& report, QLatin1StringView name) {
    const QJsonValue value = report.value(name);
    if (value.isDouble()) return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(parsed)) return parsed;
    }
    return std::nullopt;
}

double StreamTimingBaselines::Counter::grow(std::optional<double> value) {
    double growth = 0;
    if (value && previous && *value >= *previous) growth = *value - *previous;
    if (value) previous = value;
    return growth;
}

void StreamTimingBaselines::readBuffer(const QJsonObject& report, Buffer& baseline, std::optional<Duration>& target,
                                       std::optional<Duration>& buffer) {
    const auto emitted = statNum(report, "jitterBufferEmittedCount"_L1);
    const auto targetTotal = statNum(report, "jitterBufferTargetDelay"_L1);
    const auto delayTotal = statNum(report, "jitterBufferDelay"_L1);
    if (targetTotal && emitted) {
        target = StreamTiming::perUnit(baseline.target, baseline.emitted, targetTotal, emitted);
        baseline.target = targetTotal;
    }
    if (delayTotal && emitted) {
        buffer = StreamTiming::perUnit(baseline.delay, baseline.emitted, delayTotal, emitted);
        baseline.delay = delayTotal;
        baseline.emitted = emitted;
    }
}

StreamTiming StreamTimingBaselines::read(const QList<QJsonObject>& reports, qint64 nowMs) {
    StreamTiming timing;
    QHash<QString, QJsonObject> byId;
    for (const QJsonObject& report : reports) byId.insert(report.value("id"_L1).toString(), report);

    std::optional<double> videoPlayout;
    if (const auto video = firstInbound(reports, "video"_L1)) {
        readBuffer(*video, video_, timing.videoTarget_, timing.jitterBuffer_);
        const auto decodeTotal = statNum(*video, "totalDecodeTime"_L1);
        const auto decoded = statNum(*video, "framesDecoded"_L1);
        if (decodeTotal && decoded) timing.decode_ = StreamTiming::perUnit(decodeTotal_, framesDecoded_, decodeTotal, decoded);
        timing.fps_ = statNum(*video, "framesPerSecond"_L1);
        if (!timing.fps_ && decoded && framesDecoded_ && readAtMs_) {
            const double elapsed = double(nowMs - *readAtMs_) / 1000;
            if (elapsed > minElapsedSeconds && *decoded > *framesDecoded_) timing.fps_ = (*decoded - *framesDecoded_) / elapsed;
        }
        readAtMs_ = nowMs;
        if (decoded) framesDecoded_ = decoded;
        if (decodeTotal) decodeTotal_ = decodeTotal;

        if (const auto bytes = statNum(*video, "bytesReceived"_L1)) {
            const double elapsed = double(nowMs - bytesAtMs_) / 1000;
            if (bytes_ && *bytes >= *bytes_ && elapsed > minElapsedSeconds) timing.kbps_ = (*bytes - *bytes_) * 8 / 1000 / elapsed;
            bytes_ = bytes;
            bytesAtMs_ = nowMs;
        }
        timing.freezes_ = rounded(freezes_.grow(statNum(*video, "freezeCount"_L1)));
        timing.frozenFor_ = fromSeconds(freezeTime_.grow(statNum(*video, "totalFreezesDuration"_L1))).value_or(Duration(0));
        timing.keyframeRequests_ = rounded(plis_.grow(statNum(*video, "pliCount"_L1)));
        timing.lost_ = rounded(lost_.grow(statNum(*video, "packetsLost"_L1)));
        timing.framesDropped_ = rounded(dropped_.grow(statNum(*video, "framesDropped"_L1)));
        videoPlayout = statNum(*video, "estimatedPlayoutTimestamp"_L1);
    }

    std::optional<double> audioPlayout;
    if (const auto audio = firstInbound(reports, "audio"_L1)) {
        readBuffer(*audio, audio_, timing.audioTarget_, timing.audioBuffer_);
        audioPlayout = statNum(*audio, "estimatedPlayoutTimestamp"_L1);
        if (const auto jitter = statNum(*audio, "jitter"_L1)) timing.audioJitter_ = fromSeconds(*jitter);
    }

    timing.avOffset_ = avSyncOffset(audioPlayout, videoPlayout);
    if (timing.avOffset_ && !firstOffset_) {
        firstOffset_ = timing.avOffset_;
        firstOffsetAtMs_ = nowMs;
    }
    const std::chrono::milliseconds sinceFirst(firstOffset_ ? nowMs - firstOffsetAtMs_ : 0);
    timing.avDrift_ = avSyncDrift(sinceFirst, firstOffset_, timing.avOffset_);

    const std::optional<QJsonObject> pair = WebRtcSession::selectedPair(reports);
    if (!pair) {
        rttSource_.reset();
        return timing;
    }
    timing.rtt_ = pairRtt(*pair, nowMs);
    timing.path_ = pathOf(*pair, byId);
    if (const auto available = statNum(*pair, "availableIncomingBitrate"_L1)) timing.availableKbps_ = *available / 1000;
    return timing;
}

std::optional<Duration> StreamTimingBaselines::pairRtt(const QJsonObject& pair, qint64 nowMs) {
    const QString id = pair.value("id"_L1).toString();
    const auto current = statNum(pair, "currentRoundTripTime"_L1);
    const auto total = statNum(pair, "totalRoundTripTime"_L1);
    const auto responses = statNum(pair, "responsesReceived"_L1);
    const std::optional<RttSample> previous = rttSample_;
    rttSample_ = total && responses ? std::optional(RttSample{id, *total, *responses}) : std::nullopt;

    const auto hold = [&](double seconds, const char* source) {
        rttSource_ = QString::fromLatin1(source);
        held_ = HeldRtt{id, seconds, nowMs};
        return fromSeconds(seconds);
    };
    if (current && *current > 0) return hold(*current, "ice");
    if (total && responses && previous && previous->pairId == id && *responses > previous->responses) {
        const double average = (*total - previous->total) / (*responses - previous->responses);
        if (average > 0) return hold(average, "ice avg");
    }
    if (held_ && held_->pairId == id && nowMs - held_->atMs < rttHeldMs) return fromSeconds(held_->seconds);
    rttSource_.reset();
    return std::nullopt;
}
