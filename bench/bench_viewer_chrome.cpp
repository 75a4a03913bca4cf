// The viewer's chrome over the picture at 1360 x 900: (1) one 720 x 1280 video picture painted
// into its box with the statistics box, the orb and both capture chips over it, at rest and
// with the tray half-way through its fade (the picture at its faded opacity, the tray's card
// through its fade); (2) one step of the orb's connecting pulse and (3) of its look,
// each repainting only its own rectangle, and (4) one step of the edge tab's stretch or relax
// over the picture's left edge: the counter `picture_px` is the area of the picture box
// repainted for it.
#include "stream/video_renderer.h"
#include "stream/video_tap.h"
#include "theme/app_fonts.h"
#include "viewer/control_handles.h"
#include "viewer/control_tray.h"
#include "viewer/picture_box.h"
#include "viewer/stats_box.h"
#include "viewer/viewer_overlays.h"
#include "viewer/viewer_screen.h"
#include "viewer/snapshot_fade_effect.h"

#include "busy_screen.h"

#include <QApplication>
#include <QPaintEvent>

#include <benchmark/benchmark.h>

namespace {

// Adds up the area of every paint the picture box gets.
class PaintedArea final : public QObject {
public:
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) pixels += qint64(rect.width()) * rect.height();
        }
        return false;
    }
};

struct Scene {
    QWidget window;
    PictureBox* box = nullptr;
    ControlOrb* orb = nullptr;
    ControlTray* tray = nullptr;
    VideoRenderer renderer;

    explicit Scene(bool trayFading) {
        window.resize(1360, 900);
        window.setAttribute(Qt::WA_OpaquePaintEvent);
        auto* area = new QWidget(&window);
        area->setGeometry(10, 10, 1340, 900 - 10 - 58);
        box = new PictureBox(area);
        box->setGeometry(ViewerScreen::fitPicture(QSizeF(area->size()), 720.0 / 1280, StreamFit::contain).toRect());
        renderer.setSource(std::make_shared<VideoTap>());
        box->showVideo(&renderer);

        auto* stats = new StatsBox(&window);
        stats->setLines({QStringLiteral("RTT 24 ms (ws ping)"), QStringLiteral("720×1280 · 30 FPS · 4.2 Mbps"),
                         QStringLiteral("jitter 3 ms · lost 0.0 %"), QStringLiteral("path direct")},
                        ConnectionQuality::excellent);
        stats->move(18, 18);
        orb = new ControlOrb([] {}, {}, &window);
        // Over the picture's right edge, as in a compact window.
        orb->move(box->geometry().right() - ControlOrb::diameter, 400);
        orb->setState(ConnectionQuality::good, 90, true);
        int top = 18;
        for (const QString& label : {QStringLiteral("Camera on"), QStringLiteral("Microphone on")}) {
            auto* chip = new CaptureOnChip(label, [] {}, &window);
            chip->setGeometry(1360 - 18 - chip->sizeHint().width(), top, chip->sizeHint().width(), chip->sizeHint().height());
            top += chip->sizeHint().height() + 6;
        }
        if (trayFading) {
            box->setOpacity(1 - (1 - ViewerScreen::trayDim) * 0.5);
            ControlTray::Inputs inputs;
            inputs.name = QStringLiteral("Work phone");
            inputs.streamLabel = QStringLiteral("US-1001 · 720×1280 · 30 FPS");
            inputs.sizes = quickStreamSizes();
            inputs.renew = [] {};
            tray = new ControlTray(inputs, &window);
            const int height = tray->heightForWidth(1360 - 28);
            tray->setGeometry(14, 900 - 14 - height + height / 2, 1360 - 28, height);
            auto* fade = new SnapshotFadeEffect(tray);
            fade->setOpacity(0.5);
            tray->setGraphicsEffect(fade);
        }
        window.show();
        QApplication::processEvents();
    }
};

void BM_ChromeFramePaint(benchmark::State& bench) {
    Scene scene(bench.range(0) != 0);
    const QImage picture = busyScreen(720, 1280);
    for (auto _ : bench) {
        scene.renderer.deliver(picture);
        scene.box->repaint();
    }
    bench.SetLabel(bench.range(0) ? "tray fading" : "at rest");
}
BENCHMARK(BM_ChromeFramePaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OrbPulseStep(benchmark::State& bench) {
    Scene scene(false);
    scene.renderer.deliver(busyScreen(720, 1280));
    QApplication::processEvents();
    PaintedArea painted;
    scene.box->installEventFilter(&painted);
    for (auto _ : bench) scene.orb->repaint(scene.orb->pulseRect());
    bench.counters["picture_px"] = benchmark::Counter(double(painted.pixels), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OrbPulseStep)->Unit(benchmark::kMicrosecond);

void BM_OrbLookStep(benchmark::State& bench) {
    Scene scene(false);
    scene.renderer.deliver(busyScreen(720, 1280));
    QApplication::processEvents();
    PaintedArea painted;
    scene.box->installEventFilter(&painted);
    for (auto _ : bench) scene.orb->repaint();
    bench.counters["picture_px"] = benchmark::Counter(double(painted.pixels), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OrbLookStep)->Unit(benchmark::kMicrosecond);

// The tab is pulled to half and relaxes again, one frame a step; each step moves only the
// tab's own rectangle, old and new.
void BM_TabStretchStep(benchmark::State& bench) {
    Scene scene(false);
    auto* tab = new EdgeTab([] {}, {}, &scene.window);
    tab->setSide(ControlSide::left);
    tab->move(scene.box->mapTo(&scene.window, QPoint(0, 0)).x(), 380);
    tab->show();
    scene.renderer.deliver(busyScreen(720, 1280));
    QApplication::processEvents();
    PaintedArea painted;
    scene.box->installEventFilter(&painted);
    int step = 0;
    for (auto _ : bench) {
        const int phase = step++ % 20;
        tab->setStretch(0.05 * (phase < 10 ? phase : 20 - phase));
        QApplication::processEvents();
    }
    bench.counters["picture_px"] = benchmark::Counter(double(painted.pixels), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TabStretchStep)->Unit(benchmark::kMicrosecond);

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
