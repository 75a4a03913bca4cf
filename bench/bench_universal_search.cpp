// The universal search over 1,000 phones of the stand-in that all match: the keystroke that
// brings them all up (every source searched, the groups filled, the rows in view laid out and
// painted) within one 60 Hz frame, 16 ms; a change of the state while they show, which finds
// the same results and leaves the rows alone, well under it. Timed up to the painted picture
// (the posted updates processed).
#include "api/rozorodive_api.h"
#include "shell/universal_search.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "widgets/search_field.h"

#include "standin_app.h"

#include <QApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int phoneCount = 1000;
constexpr int seedPhones = 3;   // the demo account's own
const QString everyPhone = QStringLiteral("-");   // in every device code

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

bool startService(StandinProcess& service) {
    if (!service.start()) return false;
    const QJsonObject added = service.post("/__standin/phones/generate",
                                           {{"account", "demo@orvane.example"}, {"count", phoneCount - seedPhones}});
    return added.value("added").toInt() == phoneCount - seedPhones;
}

// The signed-in state with the phones loaded, and a shown window with the search page in it.
struct Stage {
    RozorOdiveApi api;
    AppState state{api};
    QWidget window;
    UniversalSearchScreen* page = nullptr;
    QLineEdit* editor = nullptr;

    bool start() {
        if (!signInDemo(state, [&] { return state.devicesLoaded() && state.phones().devices().size() == phoneCount; }))
            return false;
        new AppScope(state, &window);
        page = new UniversalSearchScreen;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window.resize(1100, 900);
        window.show();
        settle();
        editor = page->findChild<SearchField*>()->editor();
        return editor != nullptr;
    }
    // As typed: the field reports an edit, not a text set from elsewhere.
    void type(const QString& text) {
        editor->end(false);
        editor->insert(text);
        settle();
    }
    void erase() {
        editor->end(false);
        editor->backspace();
        settle();
    }
    int phonesShown() const {
        for (const auto* rows : page->findChildren<SearchResultGroup*>())
            if (rows->accessibleName() == UniversalSearchScreen::groupName(UniversalSearchScreen::phones))
                return int(rows->results().size());
        return 0;
    }
};

Stage* stage = nullptr;

void BM_SearchKeystrokeShowsEveryPhone(benchmark::State& bench) {
    for (auto _ : bench) {
        stage->type(everyPhone);
        bench.PauseTiming();
        stage->erase();
        bench.ResumeTiming();
    }
    stage->type(everyPhone);
    bench.counters["phones"] = stage->phonesShown();
    stage->erase();
}
BENCHMARK(BM_SearchKeystrokeShowsEveryPhone)->Unit(benchmark::kMicrosecond);

void BM_SearchKeystrokeBackToTheHint(benchmark::State& bench) {
    for (auto _ : bench) {
        bench.PauseTiming();
        stage->type(everyPhone);
        bench.ResumeTiming();
        stage->erase();
    }
}
BENCHMARK(BM_SearchKeystrokeBackToTheHint)->Unit(benchmark::kMicrosecond);

void BM_SearchStateChangeWhileEveryPhoneShows(benchmark::State& bench) {
    stage->type(everyPhone);
    for (auto _ : bench) {
        stage->state.notifyListeners();
        settle();
    }
    bench.counters["phones"] = stage->phonesShown();
    stage->erase();
}
BENCHMARK(BM_SearchStateChangeWhileEveryPhoneShows)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    BenchApplication app(argc, argv);
    StandinProcess standin;
    if (!startService(standin)) {
        std::fprintf(stderr, "bench: the stand-in did not start with %d phones\n", phoneCount);
        return 1;
    }
    return runOnStage(standin, stage, "the phones did not load");
}
