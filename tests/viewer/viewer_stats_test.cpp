/*
 * Checks the calculations behind the viewer's statistics without a window, service or clock.
 * Figures become a StreamTiming through timingOf(), or raw WebRTC reports do through
 * StreamTimingBaselines, and ViewerStats turns it into the gateway report, the lines over the
 * picture or the sync line. LatencySmoother and ConnectionQuality, which stand behind the pill,
 * are tested on their own. Many tests are tables whose rows run under SCOPED_TRACE, so a failure
 * names its row.
 */
#include "stream/viewer_stats.h"

#include "models/connection_quality.h"

#include "timing_of.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using viewer_test::Figures;
using viewer_test::timingOf;

namespace {

// Gives a value as JSON text. QJsonDocument holds only arrays and objects, so a lone value is
// wrapped in an array and the brackets are cut off again: [41] becomes 41. Strings come back
// without quotes, so "40" and 40 look the same here and number types need a check of their own.
QString json(const QJsonValue& value) {
    if (value.isNull()) return QStringLiteral("null");
    if (value.isString()) return value.toString();
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// ---- The report to the gateway

TEST(ViewerClientStats, CarriesEveryKeyWithWholeMillisecondsAndNullsForWhatIsMissing) {
    struct Case {
        const char* name;
        Figures figures;
        std::optional<QString> rttSource;
        int pillMs;
        double moves;
        QHash<QString, QString> expected;   // key → value as JSON text; the rest null
    };
    // Milliseconds are cut and rates are rounded: 40.6 ms gives 40 and 20.99 gives 20, while 29.6
    // fps gives 30, 2499.6 kbps gives 2500 and 12.5 moves give 13. The pill's number is passed in
    // as it is, so 41 may stand beside a round trip of 40.
    const Case cases[] = {
        {"a round trip, a video buffer and a rate",
         Figures().rtt(40.6).buffer(12.9).fps(29.6),
         QStringLiteral("ice"),
         41,
         0,
         {{"rtt_ms", "40"}, {"rtt_source", "ice"}, {"pill_ms", "41"}, {"buf_ms", "12"}, {"fps", "30"}, {"lost", "0"},
          {"moves_per_s", "0"}, {"path", "direct"}}},
        {"no pair: the pill follows the gateway's ping",
         Figures().buffer(12.9).fps(29.6),
         std::nullopt,
         24,
         0,
         {{"rtt_source", "ws ping"}, {"pill_ms", "24"}, {"buf_ms", "12"}, {"fps", "30"}, {"lost", "0"}, {"moves_per_s", "0"}}},
        {"everything, through a relay",
         Figures().rtt(80.2).buffer(20.99).decode(3.5).fps(59.5).kbps(2499.6).audioBuffer(40.4).lost(3).relayTcp(),
         QStringLiteral("ice avg"),
         80,
         12.5,
         {{"rtt_ms", "80"}, {"rtt_source", "ice avg"}, {"pill_ms", "80"}, {"buf_ms", "20"}, {"abuf_ms", "40"},
          {"dec_ms", "3"}, {"fps", "60"}, {"kbps", "2500"}, {"lost", "3"}, {"moves_per_s", "13"}, {"path", "relay TCP"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StreamTiming timing = timingOf(c.figures);
        const QJsonObject stats = ViewerStats::clientStats(1234, timing, c.rttSource, c.pillMs, c.moves);
        const QStringList keys = stats.keys();
        EXPECT_EQ(keys.size(), 14);
        // Compared as sets, because QJsonObject sorts its keys and the order of clientStatsKeys is
        // lost.
        EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
                  QSet<QString>(ViewerStats::clientStatsKeys.begin(), ViewerStats::clientStatsKeys.end()));
        EXPECT_EQ(stats.value("t").toInteger(), 1234);
        for (const QString& key : ViewerStats::clientStatsKeys) {
            if (key == u"t") continue;
            SCOPED_TRACE(key.toStdString());
            // A key the row does not list must be null, so a row also fails when a figure appears
            // that was never given, such as abuf_ms in the first one.
            EXPECT_EQ(json(stats.value(key)), c.expected.value(key, QStringLiteral("null")));
        }
        // Always numbers, never null.
        EXPECT_TRUE(stats.value("lost").isDouble());
        EXPECT_TRUE(stats.value("moves_per_s").isDouble());
    }
}

// A rate beyond the whole numbers is held at the largest one the report carries instead of
// turning negative (llround's answer outside its range).
TEST(ViewerClientStats, HoldsWildRatesAtTheLargestWholeNumber) {
    struct Case {
        const char* reading;
        const char* fps;
        const char* kbps;
    };
    // The limit is 10^15 in both directions. A rate that arrives as text is still read as a
    // number, so "29.6" ends as 30. The kbps are null because the reports carry no byte count and
    // no earlier reading exists to compare with.
    const Case cases[] = {
        {R"([{"id":"v","type":"inbound-rtp","kind":"video","framesPerSecond":1e300}])", "1000000000000000", "null"},
        {R"([{"id":"v","type":"inbound-rtp","kind":"video","framesPerSecond":-1e300}])", "-1000000000000000", "null"},
        {R"([{"id":"v","type":"inbound-rtp","kind":"video","framesPerSecond":"29.6"}])", "30", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        QList<QJsonObject> reports;
        for (const QJsonValue& report : QJsonDocument::fromJson(c.reading).array()) reports.append(report.toObject());
        // New for each row, so that no row is measured against the reading of the one before.
        StreamTimingBaselines baselines;
        const QJsonObject stats = ViewerStats::clientStats(1234, baselines.read(reports, 1234), std::nullopt, 24, 1e300);
        EXPECT_EQ(json(stats.value("fps")), c.fps);
        EXPECT_EQ(json(stats.value("kbps")), c.kbps);
        EXPECT_EQ(json(stats.value("moves_per_s")), "1000000000000000");
    }
}

// ---- The pill

TEST(ViewerLatency, ClassesFromWholeMilliseconds) {
    // The rows sit on both sides of each limit; the limit itself belongs to the better class, so
    // 60 is still excellent and 61 is good.
    const std::pair<int, ConnectionQuality::Value> cases[] = {
        {0, ConnectionQuality::excellent},  {60, ConnectionQuality::excellent}, {61, ConnectionQuality::good},
        {180, ConnectionQuality::good},     {181, ConnectionQuality::fair},     {320, ConnectionQuality::fair},
        {321, ConnectionQuality::poor},     {500, ConnectionQuality::poor},     {501, ConnectionQuality::bad},
    };
    for (const auto& [ms, expected] : cases) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(ConnectionQuality::ofLatency(ms), expected);
    }
}

TEST(ViewerLatency, TheMedianOfTheLastTenSeconds) {
    struct Case {
        const char* name;
        QList<std::pair<qint64, int>> samples;   // (ms since start, round trip)
        int expected;                            // after the last one
    };
    // With an even number of samples the upper middle one counts. The window includes its edge: at
    // 10000 the sample from 0 stays and 900 is the upper of two, while at 10001 it is gone and
    // only 40 is left.
    const Case cases[] = {
        {"one fresh sample", {{0, 37}}, 37},
        {"two: the upper of them", {{0, 40}, {2000, 90}}, 90},
        {"three", {{0, 90}, {2000, 40}, {4000, 60}}, 60},
        {"an older sample drops out", {{0, 900}, {10001, 40}}, 40},
        {"exactly ten seconds old stays", {{0, 900}, {10000, 40}}, 900},
        {"a jump is damped", {{0, 40}, {2000, 42}, {4000, 400}}, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LatencySmoother smoother;
        // No row expects -1, so a row without samples would fail instead of passing by accident.
        int result = -1;
        for (const auto& [at, ms] : c.samples) result = smoother.add(at, ms);
        EXPECT_EQ(result, c.expected);
    }
}

// ---- Quality

TEST(ViewerQuality, LowerIsLaterInTheOrder) {
    using Q = StreamQualityChoice;
    // The order from the top is automatic, high, balanced, data saver. The comparison is strict,
    // so a level is not lower than itself and a repeated announcement is no easing.
    EXPECT_TRUE(ViewerStats::lower(Q::balanced, Q::high));
    EXPECT_TRUE(ViewerStats::lower(Q::dataSaver, Q::balanced));
    EXPECT_TRUE(ViewerStats::lower(Q::high, Q::automatic));
    EXPECT_FALSE(ViewerStats::lower(Q::high, Q::high));
    EXPECT_FALSE(ViewerStats::lower(Q::high, Q::balanced));
    EXPECT_EQ(ViewerStats::easedText(Q::dataSaver), QStringLiteral("Picture eased to Data saver for your connection"));
    // Only reasons that lie in the connection count, as the text blames the connection; "cpu" does
    // not.
    EXPECT_TRUE(ViewerStats::easedForConnection(QStringLiteral("loss")));
    EXPECT_TRUE(ViewerStats::easedForConnection(QStringLiteral("latency")));
    EXPECT_FALSE(ViewerStats::easedForConnection(QStringLiteral("cpu")));
}

// ---- The lines over the picture

struct LinesCase {
    const char* name;
    std::optional<Figures> figures;   // none: no timing yet
    // Runs after the timing and videoShown have been set, so a row can override either. It may be
    // empty.
    std::function<void(StatsLineInputs&)> more;
    QStringList expected;
};

TEST(ViewerStatsLines, ShowWhatIsKnownInItsOrder) {
    const FrameDiagnosis diagnosis(58, 60);
    // Offsets are cut and keep their sign, so 21.5 reads +21 and 0 reads +0. Drift is rounded, and
    // a small one is left out: 4.9 does not show, while -5.2 reads -5/min. "H.264" stands where no
    // path is known.
    const LinesCase cases[] = {
        {"connecting", Figures().rtt(40), [](StatsLineInputs& in) { in.loading = true; }, {"connecting…"}},
        {"no timing yet", std::nullopt, [](StatsLineInputs& in) { in.pillMs = 24; }, {"24 ms · H.264"}},
        {"an offset behind the sound", Figures().offset(-12), {}, {"rtt 24 · a/v -12 · H.264"}},
        {"no offset", Figures().offset(0), {}, {"rtt 24 · a/v +0 · H.264"}},
        {"drift too small to show", Figures().offset(30).drift(4.9), {}, {"rtt 24 · a/v +30 · H.264"}},
        {"drift backwards", Figures().offset(30).drift(-5.2), {}, {"rtt 24 · a/v +30 · drift -5/min · H.264"}},
        {"every item of the first line",
         Figures().rtt(40.6).buffer(12.9).decode(3.7).audioBuffer(60.2).audioJitter(4.8).offset(21.5).drift(6.6).relayTcp(),
         [](StatsLineInputs& in) {
             // The leading ~57 ms fits 40.6 + 12.9 + 3.7 = 57.2, added up before cutting; the cut
             // parts shown after it would give only 55.
             in.rawRttMs = 40;
             in.inputOpen = false;
             in.multiTouch = true;
             in.staleMoves = 3;
             in.videoShown = true;
         },
         {"~57 ms · rtt 40 · buf 12 · dec 3 · abuf 60 · ajit 4 · a/v +21 · drift +7/min · relay TCP · input: closed · multi-touch · 3 stale"}},
        {"an open input channel says nothing", Figures().pair(), [](StatsLineInputs& in) { in.inputOpen = true; in.videoShown = true; },
         {"rtt 24 · direct"}},
        {"the second line with a diagnosis",
         Figures().fps(29.6).kbps(1800.4).available(5000).lost(2).froze(2, 1.2349).keyframes(1),
         [&diagnosis](StatsLineInputs& in) {
             // The diagnosis adds "got" and "made 58/60" to the second line and, being notable,
             // its explanation as a third. The 14.5 moves are rounded to 15 and the 1.2349 s of
             // freezing to 1.2.
             in.diagnosis = diagnosis.withDecoded(29.6);
             in.movesPerSecond = 14.5;
             in.videoShown = true;
         },
         {"rtt 24 · direct", "got 30 fps · made 58/60 · 1800 kbps · of 5000 · 15 moves/s · 2 froze 1.2s · 1 keyframe · 2 lost",
          diagnosis.withDecoded(29.6).explanation()}},
        {"the rate alone without a diagnosis", Figures().fps(30), [](StatsLineInputs& in) { in.videoShown = true; },
         {"rtt 24 · H.264", "30 fps"}},
        {"png frames", Figures(), {}, {"rtt 24 · H.264", "png frames"}},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<StreamTiming> timing;
        if (c.figures) timing = timingOf(*c.figures);
        StatsLineInputs in;
        // The inputs hold only a pointer, so the timing has to outlive the call to lines(); null
        // stands for no timing yet.
        in.timing = timing ? &*timing : nullptr;
        // The row is picked by its name, so renaming "png frames" means changing this line as
        // well.
        in.videoShown = std::string_view(c.name) != "png frames";
        if (c.more) c.more(in);
        EXPECT_EQ(ViewerStats::lines(in), c.expected);
    }
}

TEST(ViewerStatsLines, AQuietDiagnosisAddsNoThirdLine) {
    const StreamTiming timing = timingOf(Figures().fps(30));
    StatsLineInputs in;
    in.timing = &timing;
    in.videoShown = true;
    in.diagnosis = FrameDiagnosis(30, 30).withDecoded(30);
    // Makes sure of the premise: a notable diagnosis would rightly bring a third line, and the
    // comparison below would then fail for a misleading reason.
    ASSERT_FALSE(in.diagnosis->isNotable());
    EXPECT_EQ(ViewerStats::lines(in), QStringList({"rtt 24 · H.264", "got 30 fps · made " + in.diagnosis->label()}));
}

TEST(ViewerStreamLabel, CodeSizeAndRate) {
    EXPECT_EQ(ViewerStats::streamLabel("US-1001", QSize(720, 1280), 29.6), QStringLiteral("US-1001 · 720×1280 · 30 FPS"));
    EXPECT_EQ(ViewerStats::streamLabel("US-1001", QSize(0, 0), std::nullopt), QStringLiteral("US-1001"));
    // The size needs both sides above zero, and the rate is dropped when it rounds to 0, as 0.4
    // does. The default QSize() below is -1 by -1 and is left out too.
    EXPECT_EQ(ViewerStats::streamLabel("US-1001", QSize(720, 0), 0.4), QStringLiteral("US-1001"));
    EXPECT_EQ(ViewerStats::streamLabel("US", QSize(), 24), QStringLiteral("US · 24 FPS"));
}

TEST(ViewerSyncLine, TheOffsetWithBuffersAndDashesForWhatIsMissing) {
    // Without an offset there is no line at all, even though a buffer is known; other missing
    // figures only become a dash.
    EXPECT_EQ(ViewerStats::syncLine(timingOf(Figures().buffer(20))), std::nullopt);
    EXPECT_EQ(ViewerStats::syncLine(timingOf(Figures().buffer(20.7).audioJitter(3.2).offset(-12))),
              QStringLiteral("a/v -12 ms, buffers video 20 ms / audio - ms, audio arrival jitter 3 ms"));
    // Unlike the line over the picture, this one puts no plus sign before 30 and shows even a
    // drift as small as 2.4, rounded to 2.
    EXPECT_EQ(ViewerStats::syncLine(timingOf(Figures().audioBuffer(45).offset(30).drift(2.4))),
              QStringLiteral("a/v 30 ms, drift 2 ms/min, buffers video - ms / audio 45 ms, audio arrival jitter - ms"));
}

}  // namespace
