#include "webrtc_fixture.h"

#include "stream/stream_timing.h"

using namespace std::chrono_literals;
using Duration = StreamTiming::Duration;

namespace {

// ---- the figures --------------------------------------------------------------------------------

struct PerUnitCase {
    const char* name;
    std::optional<double> previousTotal, previousCount, total, count;
    std::optional<Duration> expected;
};

TEST(StreamTimingPerUnit, AveragesSinceThePreviousReading) {
    const PerUnitCase cases[] = {
        {"since the start", std::nullopt, std::nullopt, 2.0, 100, 20000us},
        {"the interval", 2.0, 100, 3.0, 150, 20000us},
        {"no new unit", 2.0, 100, 3.0, 100, std::nullopt},
        {"restarted counters", 2.0, 100, 0.3, 10, 30000us},
        {"no unit yet", std::nullopt, std::nullopt, 0.0, 0, std::nullopt},
        {"a negative total", std::nullopt, std::nullopt, -1.0, 10, std::nullopt},
        {"a missing count", std::nullopt, std::nullopt, 1.0, std::nullopt, std::nullopt},
        {"rounded to microseconds", std::nullopt, std::nullopt, 1.0, 3, 333333us},
    };
    for (const PerUnitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StreamTiming::perUnit(c.previousTotal, c.previousCount, c.total, c.count), c.expected);
    }
}

TEST(StreamTimingSync, OffsetAndDrift) {
    EXPECT_EQ(avSyncOffset(1000, 1040), 40ms);
    EXPECT_EQ(avSyncOffset(1000, 13000), std::nullopt);   // 12 s apart
    EXPECT_EQ(avSyncOffset(0, 1040), std::nullopt);
    EXPECT_EQ(avSyncOffset(std::nullopt, 1040), std::nullopt);
    EXPECT_EQ(avSyncDrift(90s, std::nullopt, Duration(70ms)), std::nullopt);
}

TEST(StreamTimingSync, DriftTakesTheOffsetsChangeInWholeMilliseconds) {
    struct Case {
        const char* name;
        std::chrono::milliseconds elapsed;
        Duration first, offset;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"under a minute", 59999ms, 40ms, 70ms, std::nullopt},
        {"a minute and a half", 90s, 40ms, 70ms, 20.0},
        // The change is cut to whole milliseconds, not each offset: 0.6 and 1.4 ms moved by 0.8.
        {"less than a millisecond", 60s, 600us, 1400us, 0.0},
        {"back by less than a millisecond", 60s, 1400us, 600us, 0.0},
        {"a part millisecond dropped", 60s, 10400us, 12300us, 1.0},
        {"backwards", 120s, 70ms, 40ms, -15.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(avSyncDrift(c.elapsed, c.first, c.offset), c.expected);
    }
}

// ---- readings of synthetic reports --------------------------------------------------------------

QJsonObject video(QJsonObject figures) {
    figures.insert("id", "in-v");
    figures.insert("type", "inbound-rtp");
    figures.insert("kind", "video");
    return figures;
}
QJsonObject audio(QJsonObject figures) {
    figures.insert("id", "in-a");
    figures.insert("type", "inbound-rtp");
    figures.insert("mediaType", "audio");
    return figures;
}
QJsonObject pair(QJsonObject figures, const char* local = "l", const char* remote = "r") {
    figures.insert("id", "pair-1");
    figures.insert("type", "candidate-pair");
    figures.insert("state", "succeeded");
    figures.insert("nominated", true);
    figures.insert("localCandidateId", local);
    figures.insert("remoteCandidateId", remote);
    return figures;
}
QJsonObject candidate(const char* id, const char* type, QJsonObject more = {}) {
    more.insert("id", id);
    more.insert("candidateType", type);
    return more;
}

constexpr qint64 t0 = 1'700'000'000'000;

TEST(StreamTimingRead, WhatIsVisibleAddsWhatIsKnown) {
    StreamTimingBaselines baselines;
    EXPECT_EQ(baselines.read({}, t0).visible(), std::nullopt);
    StreamTimingBaselines buffered;
    EXPECT_EQ(buffered.read({video({{"jitterBufferDelay", 0.4}, {"jitterBufferEmittedCount", 10}})}, t0).visible(), 40ms);
    StreamTimingBaselines all;
    const StreamTiming timing = all.read({video({{"jitterBufferDelay", 0.4}, {"jitterBufferEmittedCount", 10}, {"totalDecodeTime", 0.05},
                                                 {"framesDecoded", 10}}),
                                          pair({{"currentRoundTripTime", 0.010}})},
                                         t0);
    EXPECT_EQ(timing.visible(), 55ms);
}

TEST(StreamTimingRead, WithoutVideoTheCountersAreZeroAndTheSoundIsStillRead) {
    StreamTimingBaselines baselines;
    const StreamTiming timing = baselines.read(
        {audio({{"jitterBufferDelay", 0.5}, {"jitterBufferTargetDelay", 0.4}, {"jitterBufferEmittedCount", 10}, {"jitter", 0.0123456}})}, t0);
    EXPECT_EQ(timing.freezes(), 0);
    EXPECT_EQ(timing.keyframeRequests(), 0);
    EXPECT_EQ(timing.lost(), 0);
    EXPECT_EQ(timing.framesDropped(), 0);
    EXPECT_EQ(timing.frozenFor(), 0us);
    EXPECT_FALSE(timing.fps() || timing.kbps() || timing.jitterBuffer() || timing.decode() || timing.videoTarget());
    EXPECT_EQ(timing.audioBuffer(), 50ms);
    EXPECT_EQ(timing.audioTarget(), 40ms);
    EXPECT_EQ(timing.audioJitter(), 12346us);
    EXPECT_FALSE(timing.rtt() || timing.path());
}

TEST(StreamTimingRead, FiguresOfTheIntervalFromCumulativeCounters) {
    StreamTimingBaselines baselines;
    const QJsonObject first{{"jitterBufferDelay", 2.0}, {"jitterBufferTargetDelay", 1.0}, {"jitterBufferEmittedCount", 100},
                            {"totalDecodeTime", 0.5}, {"framesDecoded", 100},     {"bytesReceived", 100000},
                            {"freezeCount", 1},         {"totalFreezesDuration", 0.25}, {"pliCount", 2},
                            {"packetsLost", 5},         {"framesDropped", 4}};
    const StreamTiming opening = baselines.read({video(first)}, t0);
    EXPECT_EQ(opening.jitterBuffer(), 20ms);   // since the stream began
    EXPECT_EQ(opening.decode(), 5ms);
    EXPECT_EQ(opening.freezes(), 0);           // counted from here on
    EXPECT_EQ(opening.framesDropped(), 0);
    EXPECT_FALSE(opening.fps());
    EXPECT_FALSE(opening.kbps());

    const QJsonObject second{{"jitterBufferDelay", 3.0}, {"jitterBufferTargetDelay", "1.5"}, {"jitterBufferEmittedCount", 150},
                             {"totalDecodeTime", 0.75}, {"framesDecoded", 160},       {"bytesReceived", 350000},
                             {"freezeCount", 3},          {"totalFreezesDuration", 0.75}, {"pliCount", 2},
                             {"packetsLost", "7"},        {"framesDropped", 9}};
    const StreamTiming next = baselines.read({video(second)}, t0 + 2000);
    EXPECT_EQ(next.jitterBuffer(), 20ms);
    EXPECT_EQ(next.videoTarget(), 10ms);
    EXPECT_EQ(next.decode(), 4167us);
    EXPECT_EQ(next.fps(), 30.0);
    EXPECT_EQ(next.kbps(), 1000.0);
    EXPECT_EQ(next.freezes(), 2);
    EXPECT_EQ(next.frozenFor(), 500ms);
    EXPECT_EQ(next.keyframeRequests(), 0);
    EXPECT_EQ(next.lost(), 2);
    EXPECT_EQ(next.framesDropped(), 5);

    // The same emitted count, too soon for rates, and counters that restarted lower.
    const QJsonObject third{{"jitterBufferDelay", 3.0}, {"jitterBufferTargetDelay", 1.5}, {"jitterBufferEmittedCount", 150},
                            {"totalDecodeTime", 0.1},   {"framesDecoded", 10},           {"bytesReceived", 400000},
                            {"freezeCount", 0},         {"pliCount", 1},                 {"framesDropped", 2}};
    const StreamTiming restarted = baselines.read({video(third)}, t0 + 2100);
    EXPECT_FALSE(restarted.jitterBuffer());
    EXPECT_FALSE(restarted.videoTarget());
    EXPECT_EQ(restarted.decode(), 10ms);
    EXPECT_FALSE(restarted.fps());
    EXPECT_FALSE(restarted.kbps());
    EXPECT_EQ(restarted.freezes(), 0);
    EXPECT_EQ(restarted.keyframeRequests(), 0);
    EXPECT_EQ(restarted.framesDropped(), 0);

    const StreamTiming after = baselines.read({video({{"freezeCount", 1}, {"pliCount", 2}, {"framesPerSecond", 29.5}, {"framesDropped", 5}})},
                                                t0 + 4000);
    EXPECT_EQ(after.freezes(), 1);
    EXPECT_EQ(after.keyframeRequests(), 1);
    EXPECT_EQ(after.framesDropped(), 3);
    EXPECT_EQ(after.fps(), 29.5);
}

TEST(StreamTimingRead, TheOffsetDriftsAgainstTheFirstOneSeen) {
    StreamTimingBaselines baselines;
    const auto at = [&](qint64 ms, double audioPlayout, double videoPlayout) {
        return baselines.read({video({{"estimatedPlayoutTimestamp", videoPlayout}}), audio({{"estimatedPlayoutTimestamp", audioPlayout}})},
                              t0 + ms);
    };
    EXPECT_EQ(at(0, 5000, 17000).avOffset(), std::nullopt);   // 12 s apart: no offset yet
    const StreamTiming first = at(1000, 5000, 5040);
    EXPECT_EQ(first.avOffset(), 40ms);
    EXPECT_FALSE(first.avDrift());
    EXPECT_FALSE(at(31000, 5000, 5050).avDrift());
    EXPECT_EQ(at(91000, 5000, 5070).avDrift(), 20.0);
}

TEST(StreamTimingRead, TheRoundTripIsHeldForLessThanTwentySeconds) {
    StreamTimingBaselines baselines;
    const auto at = [&](qint64 ms, QJsonObject figures) { return baselines.read({pair(figures)}, t0 + ms); };
    EXPECT_EQ(at(0, {{"currentRoundTripTime", 0.012}, {"totalRoundTripTime", 1.0}, {"responsesReceived", 10}}).rtt(), 12ms);
    EXPECT_EQ(baselines.rttSource(), "ice");
    EXPECT_EQ(at(1000, {{"currentRoundTripTime", 0}, {"totalRoundTripTime", 1.3}, {"responsesReceived", 20}}).rtt(), 30ms);
    EXPECT_EQ(baselines.rttSource(), "ice avg");
    EXPECT_EQ(at(16000, {{"currentRoundTripTime", 0}, {"totalRoundTripTime", 1.3}, {"responsesReceived", 20}}).rtt(), 30ms);
    EXPECT_EQ(baselines.rttSource(), "ice avg");
    EXPECT_EQ(at(21000, {{"currentRoundTripTime", 0}}).rtt(), std::nullopt);
    EXPECT_EQ(baselines.rttSource(), std::nullopt);
    EXPECT_EQ(at(22000, {}).path(), "direct");
    baselines.read({}, t0 + 23000);
    EXPECT_EQ(baselines.rttSource(), std::nullopt);
}

struct PathCase {
    const char* name;
    QJsonObject local;
    QJsonObject remote;
    const char* path;
};

TEST(StreamTimingRead, ThePathNamesARelayAndItsTransport) {
    const PathCase cases[] = {
        {"hosts", candidate("l", "host"), candidate("r", "srflx"), "direct"},
        {"relay over tls", candidate("l", "relay", {{"relayProtocol", "tls"}, {"protocol", "udp"}}), candidate("r", "host"), "relay TCP"},
        {"relay over udp", candidate("l", "relay", {{"relayProtocol", "UDP"}}), candidate("r", "host"), "relay UDP"},
        {"the remote's relay protocol", candidate("l", "host", {{"protocol", "udp"}}), candidate("r", "relay", {{"relayProtocol", "tcp"}}),
         "relay TCP"},
        {"the local protocol at last", candidate("l", "relay", {{"protocol", "TCP"}}), candidate("r", "host"), "relay TCP"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        StreamTimingBaselines baselines;
        const StreamTiming timing = baselines.read({pair({{"availableIncomingBitrate", 2500000}}), c.local, c.remote}, t0);
        EXPECT_EQ(timing.path(), QString::fromLatin1(c.path));
        EXPECT_EQ(timing.availableKbps(), 2500.0);
    }
}

// ---- a live reading ---------------------------------------------------------------------------

using stream_test::Attempt;
using stream_test::WebRtcOnStandin;

TEST_F(WebRtcOnStandin, AStreamingSessionGivesATimingAndNoneOnceDisposed) {
    Attempt& a = attempt();
    auto started = open(a);
    ASSERT_TRUE(test::waitUntil([&] { return a.videoReady > 0; }, 30s));
    const std::optional<StreamTiming> first = test::run(a.session.readTiming());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->decode());   // the average since the stream began
    EXPECT_FALSE(first->kbps());
    clock.advance(2s);
    const std::optional<StreamTiming> timing = test::run(a.session.readTiming());
    ASSERT_TRUE(timing);
    EXPECT_EQ(timing->path(), "direct");
    EXPECT_TRUE(timing->kbps());
    test::run(a.session.dispose());
    EXPECT_FALSE(test::run(a.session.readTiming()));
}

}  // namespace
