// One statistics tick of the viewer on the Qt thread, over webrtcbin "get-stats" replies recorded
// from a live session with the stand-in's test phone (data/live_stats_replies.txt, one serialised
// reply a line, read in turn as successive 2 s intervals): the adapter's reports, the interval's
// timing, the report to the gateway, the statistics lines and the box repainted. The replies
// carry no decoder figures: the video branch adds those live, at the cost of a few map inserts.
#define GST_USE_UNSTABLE_API
#include "stream/stream_timing.h"
#include "stream/webrtc_stats.h"
#include "theme/app_fonts.h"
#include "viewer/stats_box.h"
#include "stream/viewer_stats.h"

#include <QApplication>
#include <QFile>

#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <memory>
#include <vector>

namespace {

struct StructureFree {
    void operator()(GstStructure* structure) const { gst_structure_free(structure); }
};
using Reply = std::unique_ptr<GstStructure, StructureFree>;

std::vector<Reply> recordedReplies() {
    std::vector<Reply> replies;
    QFile file(QStringLiteral(BENCH_DATA_DIR "/live_stats_replies.txt"));
    if (!file.open(QIODevice::ReadOnly)) return replies;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        if (GstStructure* parsed = gst_structure_from_string(line.constData(), nullptr)) replies.emplace_back(parsed);
    }
    return replies;
}

void BM_StatsTick(benchmark::State& bench) {
    const std::vector<Reply> replies = recordedReplies();
    if (replies.empty()) {
        bench.SkipWithError("no recorded replies");
        return;
    }
    StreamTimingBaselines check;
    if (!check.read(WebRtcStats::reports(replies.front().get(), {}), 0).path()) {
        bench.SkipWithError("the recorded replies name no media path: not read as webrtcbin's");
        return;
    }
    QWidget picture;
    picture.resize(720, 1280);
    auto* box = new StatsBox(&picture);
    box->move(18, 18);
    picture.show();
    QApplication::processEvents();

    StreamTimingBaselines baselines;
    qint64 now = 1'700'000'000'000;
    std::size_t next = 0;
    for (auto _ : bench) {
        const QList<QJsonObject> reports = WebRtcStats::reports(replies[next++ % replies.size()].get(), {});
        now += 2000;
        const StreamTiming timing = baselines.read(reports, now);
        const QJsonObject stats = ViewerStats::clientStats(now, timing, baselines.rttSource(), 24, 0);
        benchmark::DoNotOptimize(stats);
        StatsLineInputs in;
        in.timing = &timing;
        in.inputOpen = true;
        in.videoShown = true;
        box->setLines(ViewerStats::lines(in), ConnectionQuality::ofLatency(24));
        box->repaint();
    }
    bench.SetLabel(std::to_string(replies.size()) + " replies");
}
BENCHMARK(BM_StatsTick)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    gst_init(nullptr, nullptr);
    // The replies name their report types by the webrtc library's enum.
    g_type_class_unref(g_type_class_ref(GST_TYPE_WEBRTC_STATS_TYPE));
    QApplication app(argc, argv);
    AppFonts::load();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
