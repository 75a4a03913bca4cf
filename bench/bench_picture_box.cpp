// The viewer's picture: (1) one 720 x 1280 video picture painted into its box, contain-fitted in
// the picture area of a 1360 x 900 window, offscreen: scaled smoothly by the paint, or already
// scaled to the box by the streaming thread ("ahead"); (2) that scaling, the streaming thread's
// share of the path; (3) the UI thread's
// share of grabbing that picture for the last screen: handing it to the worker and taking the
// PNG back (the encoding itself runs meanwhile on the worker and is left out). The rest of a
// save on the UI thread is bench_keep_last_screen's.
#include "stream/picture_scaler.h"
#include "stream/video_renderer.h"
#include "stream/video_tap.h"
#include "theme/app_fonts.h"
#include "viewer/last_screen_grab.h"
#include "viewer/picture_box.h"
#include "viewer/viewer_screen.h"

#include "busy_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <benchmark/benchmark.h>

namespace {

void BM_PictureBoxPaint(benchmark::State& bench) {
    const StreamFit fit = bench.range(0) ? StreamFit::cover : StreamFit::contain;
    const bool ahead = bench.range(1) != 0;
    QWidget window;
    window.resize(1360, 900);
    auto* box = new PictureBox(&window);
    box->setGeometry(ViewerScreen::fitPicture(QSizeF(window.size()), 720.0 / 1280, fit).toRect());
    VideoRenderer renderer;
    renderer.setSource(std::make_shared<VideoTap>());
    box->showVideo(&renderer);
    window.show();
    QApplication::processEvents();
    const QImage picture = busyScreen(720, 1280);
    PictureScaler scaler;
    const QImage fitted = ahead ? scaler.scale(picture, VideoTap::fittedSize(picture.size(), box->size())) : QImage();
    for (auto _ : bench) {
        renderer.deliver(picture, fitted);
        box->repaint();
    }
    bench.SetLabel(std::string(fit == StreamFit::cover ? "cover" : "contain") + (ahead ? ", scaled ahead" : ""));
}
// Cover mode makes the box larger than the picture: enlargements are always the paint's.
BENCHMARK(BM_PictureBoxPaint)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

void BM_PictureScaleAhead(benchmark::State& bench) {
    const QImage picture = busyScreen(720, 1280);
    const QSize box = ViewerScreen::fitPicture(QSizeF(1360, 900), 720.0 / 1280, StreamFit::contain).toRect().size();
    const QSize size = VideoTap::fittedSize(picture.size(), box);
    PictureScaler scaler;
    for (auto _ : bench) benchmark::DoNotOptimize(scaler.scale(picture, size));
    bench.SetLabel(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
}
BENCHMARK(BM_PictureScaleAhead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LastScreenGrabOnUiThread(benchmark::State& bench) {
    const QImage picture = busyScreen(720, 1280);
    qint64 uiNs = 0;
    for (auto _ : bench) {
        QElapsedTimer ui;
        bool done = false;
        std::optional<QByteArray> png;
        auto grab = [&]() -> QCoro::Task<> {
            const LastScreenGrab grabbed = co_await grabLastScreen(picture, LastScreenKeeper::grabScaleLimit * 900);
            ui.start();   // the continuation on the UI thread
            png = grabbed.png;
            done = true;
        };
        ui.start();
        auto running = grab();   // runs until the worker takes over
        uiNs += ui.nsecsElapsed();
        bench.PauseTiming();
        QEventLoop loop;
        while (!done) loop.processEvents(QEventLoop::WaitForMoreEvents);
        uiNs += ui.nsecsElapsed();
        bench.ResumeTiming();
        if (!png) bench.SkipWithError("no PNG was made");
    }
    bench.counters["ui_ms"] = benchmark::Counter(double(uiNs) / 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LastScreenGrabOnUiThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppFonts::load();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
