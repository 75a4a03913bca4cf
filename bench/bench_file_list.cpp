// The file manager over a folder of 10,000 entries at the stand-in. A filter keystroke (the
// filter, the sort and the rows in view laid out again) takes within 16 ms, as does a change of
// the sort column; scrolling builds and paints only the rows in view. Each is timed up to the
// painted picture (the posted updates processed).
#include "api/rozorodive_api.h"
#include "files/file_list.h"
#include "files/files_screen.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"

#include "standin_app.h"

#include <QApplication>
#include <QJsonObject>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int entryCount = 10'000;
const QString folder = QStringLiteral("/sdcard/Many");

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The signed-in state and a shown window with the work phone's file manager at the big folder.
struct Stage {
    RozorOdiveApi api;
    AppState state{api};
    QWidget window;
    FilesScreen* files = nullptr;

    bool start() {
        if (!signInDemo(state, [&] { return state.devicesLoaded() && state.phones().deviceOrNull(QStringLiteral("ph-1001")); }))
            return false;
        new AppScope(state, &window);
        files = new FilesScreen(QStringLiteral("ph-1001"), folder);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(files);
        window.resize(1100, 900);
        window.show();
        return spinUntil([&] { return !files->loading() && files->shownPaths().size() == entryCount; });
    }
};

Stage* stage = nullptr;

void BM_FilterKeystroke(benchmark::State& bench) {
    // One more character and taken back: "1" keeps about half the names, "12" far fewer.
    bool longer = false;
    for (auto _ : bench) {
        stage->files->setFilter(longer ? QStringLiteral("12") : QStringLiteral("1"));
        settle();
        longer = !longer;
    }
    bench.counters["shown"] = double(stage->files->shownPaths().size());
    bench.counters["rows_built"] = double(stage->files->list()->rows().size());
    stage->files->setFilter(QString());
    settle();
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMicrosecond);

void BM_SortChange(benchmark::State& bench) {
    bool bySize = false;
    for (auto _ : bench) {
        stage->files->sortBy(bySize ? FileSort::size : FileSort::modified);
        settle();
        bySize = !bySize;
    }
    stage->files->sortBy(FileSort::name);
    settle();
}
BENCHMARK(BM_SortChange)->Unit(benchmark::kMicrosecond);

// One frame per viewport height from the top to the bottom.
void BM_ScrollTopToBottom(benchmark::State& bench) {
    QScrollBar* bar = stage->files->list()->verticalScrollBar();
    int frames = 0;
    int rows = 0;
    for (auto _ : bench) {
        bar->setValue(0);
        settle();
        for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
            bar->setValue(value);
            settle();
            ++frames;
            rows += int(stage->files->list()->rows().size());
        }
    }
    bench.counters["frames"] = frames;
    bench.counters["rows_per_frame"] = frames ? double(rows) / frames : 0;
}
BENCHMARK(BM_ScrollTopToBottom)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    BenchApplication app(argc, argv);
    StandinProcess standin;
    if (!standinStarted(standin.start())) return 1;
    standin.post("/__standin/files", {{"device_id", "ph-1001"}, {"fill", QJsonObject{{"path", folder}, {"count", entryCount}}}});
    return runOnStage(standin, stage, "the file manager did not list the folder");
}
