// The phones pane over 1,000 phones loaded from the stand-in. A change to one phone reaches
// its tile within 2 ms, without building the list again; a change of another area (the wallet)
// builds nothing of the list and asks for no tile; a search keystroke or a sort change
// (filter, sort and model) within 16 ms; scrolling from top to bottom builds and paints only
// the tiles in view. Each is timed up to the painted picture (the posted updates processed).
#include "api/rozorodive_api.h"
#include "phones/devices_grid.h"
#include "phones/devices_pane_parts.h"
#include "phones/devices_screen.h"
#include "records/api_device.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "stream/realtime_event.h"

#include "standin_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int phoneCount = 1000;
constexpr int seedPhones = 3;   // the demo account's own

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The stand-in with the demo account grown to 1,000 phones.
bool startService(StandinProcess& service) {
    if (!service.start()) return false;
    const QJsonObject added = service.post("/__standin/phones/generate",
                                           {{"account", "demo@orvane.example"}, {"count", phoneCount - seedPhones}});
    return added.value("added").toInt() == phoneCount - seedPhones;
}

// Counts the tiles painted while it is installed.
class PaintCounter : public QObject {
public:
    int painted = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<GridDeviceTile*>(watched)) ++painted;
        return false;
    }
};

// The signed-in state with the phones loaded, and a shown window with the pane over it.
struct Stage {
    RozorOdiveApi api;
    AppState state{api};
    QWidget window;
    DevicesScreen* pane = nullptr;

    bool start() {
        if (!signInDemo(state, [&] { return state.devicesLoaded() && state.phones().devices().size() == phoneCount; }))
            return false;
        new AppScope(state, &window);
        pane = new DevicesScreen;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane);
        window.resize(1100, 900);
        window.show();
        settle();
        return pane->grid() != nullptr;
    }
};

Stage* stage = nullptr;

constexpr double onePhoneBudgetMs = 2.0;

// The last run of each measure, for the verdicts after the runs.
struct PaneWork {
    double msPerChange = 0;
    double listBuilds = 0;   // per change
    double tilesAsked = 0;   // per change
    bool measured = false;
};
PaneWork onePhone;
PaneWork wallet;

// Times `change` followed by the posted updates, counting the pane's list builds and tiles asked.
template <typename Change>
PaneWork measure(benchmark::State& bench, Change change) {
    const DevicesScreen* pane = stage->pane;
    const int buildsBefore = pane->listBuilds();
    const int askedBefore = pane->grid()->tilesAsked();
    QElapsedTimer timer;
    timer.start();
    for (auto _ : bench) {
        change();
        settle();
    }
    const double changes = double(std::max<benchmark::IterationCount>(bench.iterations(), 1));
    PaneWork work{.msPerChange = double(timer.nsecsElapsed()) / 1e6 / changes,
                  .listBuilds = (pane->listBuilds() - buildsBefore) / changes,
                  .tilesAsked = (pane->grid()->tilesAsked() - askedBefore) / changes,
                  .measured = true};
    bench.counters["list_builds_per_change"] = work.listBuilds;
    bench.counters["tiles_asked_per_change"] = work.tilesAsked;
    return work;
}

void BM_PaneFollowsOnePhoneChange(benchmark::State& bench) {
    // A phone in view flipping between two states, as the realtime channel reports them.
    const QString id = stage->state.phones().byRecentlyUsed().first().id;
    bool flip = false;
    onePhone = measure(bench, [&] {
        stage->state.phones().applyState(DeviceStateEvent{.deviceId = id, .state = flip ? u"online"_s : u"offline"_s});
        flip = !flip;
    });
    bench.counters["cells"] = double(stage->pane->grid()->cells().size());
    bench.counters["tiles_built"] = double(stage->pane->grid()->builtKeys().size());
}
BENCHMARK(BM_PaneFollowsOnePhoneChange)->Unit(benchmark::kMicrosecond);

void BM_PaneLeavesAWalletChange(benchmark::State& bench) {
    // What the wallet area reports once its balance is read.
    wallet = measure(bench, [] { stage->state.notifyListeners(StatePart::wallet); });
}
BENCHMARK(BM_PaneLeavesAWalletChange)->Unit(benchmark::kMicrosecond);

void report() {
    const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    if (onePhone.measured)
        std::printf("one phone changing: %.3f ms per change (budget %.1f ms), %.2f list builds: %s\n", onePhone.msPerChange,
                    onePhoneBudgetMs, onePhone.listBuilds, verdict(onePhone.msPerChange <= onePhoneBudgetMs));
    if (wallet.measured)
        std::printf("a wallet change: %.2f list builds, %.2f tiles asked per change (budget 0): %s\n", wallet.listBuilds,
                    wallet.tilesAsked, verdict(wallet.listBuilds == 0 && wallet.tilesAsked == 0));
}

void BM_PaneSearchKeystroke(benchmark::State& bench) {
    // One more character and taken back: "1" finds most generated phones, "12" far fewer.
    bool longer = false;
    for (auto _ : bench) {
        stage->pane->setQuery(longer ? QStringLiteral("12") : QStringLiteral("1"));
        settle();
        longer = !longer;
    }
    bench.counters["cells"] = double(stage->pane->grid()->cells().size());
    stage->pane->setQuery(QString());
    settle();
}
BENCHMARK(BM_PaneSearchKeystroke)->Unit(benchmark::kMicrosecond);

void BM_PaneSortChange(benchmark::State& bench) {
    bool byName = false;
    for (auto _ : bench) {
        stage->pane->setSort(byName ? DeviceSort::name : DeviceSort::expiring);
        settle();
        byName = !byName;
    }
    stage->pane->setSort(DeviceSort::recent);
    settle();
}
BENCHMARK(BM_PaneSortChange)->Unit(benchmark::kMicrosecond);

// One frame per viewport height from the top to the bottom, and back to the top.
void BM_PaneScrollsTopToBottom(benchmark::State& bench) {
    QScrollBar* bar = stage->pane->scrollArea()->verticalScrollBar();
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    int frames = 0;
    int asked = 0;
    int built = 0;
    for (auto _ : bench) {
        bar->setValue(0);
        settle();
        const int askedBefore = stage->pane->grid()->tilesAsked();
        for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
            bar->setValue(value);
            settle();
            ++frames;
            built += int(stage->pane->grid()->builtKeys().size());
        }
        asked += stage->pane->grid()->tilesAsked() - askedBefore;
    }
    qApp->removeEventFilter(&counter);
    const DevicesGrid* grid = stage->pane->grid();
    const qreal rowsInView = qreal(stage->pane->scrollArea()->viewport()->height()) / qreal(grid->height()) * grid->rowCount();
    bench.counters["frames"] = frames;
    bench.counters["tiles_asked_per_frame"] = frames ? double(asked) / frames : 0;
    bench.counters["tiles_painted_per_frame"] = frames ? double(counter.painted) / frames : 0;
    bench.counters["tiles_built_per_frame"] = frames ? double(built) / frames : 0;
    bench.counters["tiles_in_view"] = rowsInView * grid->columns();
    bench.counters["rows"] = grid->rowCount();
}
BENCHMARK(BM_PaneScrollsTopToBottom)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    BenchApplication app(argc, argv);
    StandinProcess standin;
    if (!standinStarted(startService(standin))) return 1;
    const int status = runOnStage(standin, stage, "the pane did not load the phones");
    if (status == 0) report();
    return status;
}
