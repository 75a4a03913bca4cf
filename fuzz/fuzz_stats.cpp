// The statistics reports of a stream as the viewer reads them every statistics tick. Each
// line of the input is one reading: a JSON list of reports in the standard form (a line
// starting with 0x04 sets the gap to the next reading to the next two bytes, in milliseconds;
// 2 s otherwise). Each reading becomes the interval's timing, which feeds the latency pill,
// the client statistics sent to the gateway, the lines over the picture and the automatic
// quality, as the viewer's tick does.

#include "fuzz_support.h"

#include "models/connection_quality.h"
#include "stream/adaptive_quality.h"
#include "stream/stream_timing.h"
#include "stream/webrtc_session.h"
#include "stream/viewer_stats.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

using fuzz::require;

namespace {

constexpr char setGap = '\x04';
constexpr qint64 statsPeriodMs = 2000;

QList<QJsonObject> reportsOf(QByteArrayView line) {
    QList<QJsonObject> reports;
    for (const QJsonValue& report : QJsonDocument::fromJson(line.toByteArray()).array()) {
        if (report.isObject()) reports.append(report.toObject());
    }
    return reports;
}

void checkDuration(const std::optional<StreamTiming::Duration>& duration, const char* what) {
    require(!duration || duration->count() >= 0, what);
}

// A figure sent as a whole number keeps its sign, however large.
void checkRounded(const QJsonValue& sent, const std::optional<double>& figure, const char* what) {
    if (!figure || !std::isfinite(*figure)) return;
    const qint64 value = sent.toInteger();
    require(*figure >= 0 ? value >= 0 : value <= 0, what);
}

void checkTiming(const StreamTiming& timing) {
    checkDuration(timing.videoTarget(), "a video target is not negative");
    checkDuration(timing.audioTarget(), "an audio target is not negative");
    checkDuration(timing.jitterBuffer(), "a jitter buffer is not negative");
    checkDuration(timing.audioBuffer(), "an audio buffer is not negative");
    checkDuration(timing.decode(), "a decode time is not negative");
    require(!timing.rtt() || timing.rtt()->count() > 0, "a round trip is above zero");
    require(timing.freezes() >= 0 && timing.keyframeRequests() >= 0 && timing.lost() >= 0 && timing.framesDropped() >= 0,
            "counts of an interval are not negative");
    require(timing.frozenFor().count() >= 0, "freezes last no negative time");
    require(!timing.kbps() || *timing.kbps() >= 0, "a bit rate is not negative");
    require(!timing.avOffset() || std::abs(timing.avOffset()->count()) <= 10'000'000, "an a/v offset is at most 10 s");
    require(!timing.path() || *timing.path() == QLatin1String("direct") || *timing.path() == QLatin1String("relay UDP") ||
                *timing.path() == QLatin1String("relay TCP"),
            "a media path is one of three");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StreamTimingBaselines baselines;
    AdaptiveQuality quality(StreamQualityChoice::high);
    LatencySmoother latency;
    qint64 nowMs = 1'740'830'400'000;   // 2025-03-01T12:00:00Z
    qint64 gapMs = statsPeriodMs;
    int pillMs = 24;
    for (const QByteArrayView line : fuzz::lines(fuzz::bytes(data, size))) {
        if (line.startsWith(setGap)) {
            if (line.size() >= 3) gapMs = qFromBigEndian<quint16>(line.data() + 1);
            continue;
        }
        nowMs += gapMs;
        const QList<QJsonObject> reports = reportsOf(line);
        (void)WebRtcSession::selectedPair(reports);
        const StreamTiming timing = baselines.read(reports, nowMs);
        checkTiming(timing);

        if (timing.rtt()) pillMs = latency.add(nowMs, int(std::clamp<qint64>(ViewerStats::wholeMs(*timing.rtt()), 0, INT_MAX)));
        (void)ConnectionQuality::ofLatency(pillMs);
        const QJsonObject sent = ViewerStats::clientStats(nowMs, timing, baselines.rttSource(), pillMs, 0);
        require(sent.keys().size() == ViewerStats::clientStatsKeys.size(), "client statistics carry every key");
        checkRounded(sent.value(QLatin1String("fps")), timing.fps(), "a frame rate keeps its sign");
        checkRounded(sent.value(QLatin1String("kbps")), timing.kbps(), "a bit rate keeps its sign");

        StatsLineInputs in;
        in.timing = &timing;
        in.pillMs = pillMs;
        require(!ViewerStats::lines(in).isEmpty(), "the statistics box has a line");
        (void)ViewerStats::syncLine(timing);
        (void)ViewerStats::streamLabel(QStringLiteral("US-1001"), QSize(720, 1280), timing.fps());

        const QDateTime at = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC);
        if (const std::optional<StreamQualityChoice> choice = quality.add(LinkSample{at, timing.rtt(), timing.lost()}))
            require(*choice != StreamQualityChoice::automatic && *choice == quality.current(), "automatic quality picks a level");
    }
    return 0;
}
