// The preview loader's block wave: one frame over a 720 × 1280 picture shown in 480 × 1066 should
// stay within 4 ms, so the wave keeps pace with the screen while a phone opens. Every block is
// filled from one texture of the picture scaled once to cover the area.
#include "viewer/preview_loading_wave.h"

#include "busy_screen.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// Frames taken across a whole loop, so reveals, held blocks and clearing all count.
void paintWave(benchmark::State& state, bool withPicture, bool motion) {
    using namespace preview_loading;
    const QSize area(480, 1066);
    QImage target(area, QImage::Format_ARGB32_Premultiplied);
    BlocksPainter painter;
    if (withPicture) painter.setPicture(busyScreen(720, 1280));
    Timeline timeline(Pace{});
    {
        QPainter warm(&target);
        painter.paint(warm, area, &timeline);   // the grid and the scaled picture, made once
    }
    double t = 0;
    for (auto _ : state) {
        timeline.setTime(t);
        QPainter p(&target);
        painter.paint(p, area, motion ? &timeline : nullptr);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
        t = std::fmod(t + 16, Pace{}.cycle());
    }
}

void BM_WaveOverPicture(benchmark::State& state) { paintWave(state, true, true); }
BENCHMARK(BM_WaveOverPicture)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_WaveWithoutPicture(benchmark::State& state) { paintWave(state, false, true); }
BENCHMARK(BM_WaveWithoutPicture)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_StillBlocksOverPicture(benchmark::State& state) { paintWave(state, true, false); }
BENCHMARK(BM_StillBlocksOverPicture)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
