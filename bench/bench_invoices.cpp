// The invoices list over 1,000 invoices of the stand-in. A change of period or of the kind chip
// filters every invoice, adds up the total and lays out the rows in view: within 16 ms, timed
// up to the painted picture (the posted updates processed).
#include "api/rozorodive_api.h"
#include "billing/invoices_screen.h"
#include "state/app_scope.h"
#include "state/app_state.h"

#include "standin_app.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Fills the demo account with generated invoices, then times two kinds of filter change on one
// shown page. Both benchmarks reach that page through the shared stage pointer, so the stage has
// to be up before they run. Each puts its own filter back afterwards, since the page keeps its
// state from one run to the next. The seeding comes before the sign-in, so that the page's load
// finds the invoices.
constexpr int invoiceCount = 1000;

// Handling one event can post another, as a layout leads to a paint, so a single round could stop
// before the picture is painted.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A year and a half of invoices, a few a day, every third a top-up, some undated.
QJsonArray invoices() {
    QJsonArray list;
    for (int i = 0; i < invoiceCount; ++i) {
        // Indexes 0, 3, 6 up to 999 make 334 top-ups and 666 purchases.
        const bool topUp = i % 3 == 0;
        QJsonObject invoice{{"id", QStringLiteral("inv_bench_%1").arg(i)},
                            {"kind", topUp ? "topup" : "purchase"},
                            {"status", i % 17 == 0 ? "refunded" : "paid"},
                            {"number", QStringLiteral("ORV-B-%1").arg(i)},
                            {"amount_cents", 199 + i % 2000},
                            {"provider", "stripe"},
                            {"plan", "cloud"},
                            {"term", "month"},
                            {"device_id", "ph-1001"},
                            {"device_name", "Work phone"}};
        // Leaves out 49, 99 up to 999, so 20 invoices carry no date. The oldest dated one, 998,
        // lies 548.9 days back.
        if (i % 50 != 49) invoice.insert(QStringLiteral("at_days_ago"), i * 0.55);
        list.append(invoice);
    }
    return list;
}

// Member order matters: the state is built on the api, and destruction runs backwards, so the
// window takes the page down while both still exist.
struct Stage {
    RozorOdiveApi api;
    AppState state{api};
    QWidget window;
    InvoicesScreen* page = nullptr;

    bool start() {
        if (!signInDemo(state)) return false;
        new AppScope(state, &window);
        InvoicesScreen::Options options;
        options.allKinds = true;
        page = new InvoicesScreen(options);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window.resize(1100, 900);
        window.show();
        return spinUntil([&] { return !page->loading(); });
    }
};

// A pointer, because a QWidget may only be constructed once the QApplication exists, which main
// creates.
Stage* stage = nullptr;

void BM_InvoicesPeriodChange(benchmark::State& bench) {
    // Flipping makes consecutive iterations pick different periods: quarter, month, quarter and so
    // on.
    bool month = false;
    for (auto _ : bench) {
        stage->page->selectPeriod(month ? InvoicePeriod::month : InvoicePeriod::quarter);
        settle();
        month = !month;
    }
    // Outside the timed loop. The count below then belongs to the quarter, whether the number of
    // iterations was odd or even.
    stage->page->selectPeriod(InvoicePeriod::quarter);
    settle();
    bench.counters["shown"] = stage->page->list()->count();
}
BENCHMARK(BM_InvoicesPeriodChange)->Unit(benchmark::kMicrosecond);

void BM_InvoicesKindChip(benchmark::State& bench) {
    int step = 0;
    // No filter, then each of the two kinds in turn, so the reported time is a mean over the three
    // changes.
    const std::optional<bool> filters[] = {std::nullopt, false, true};
    for (auto _ : bench) {
        stage->page->setKindFilter(filters[step % 3]);
        settle();
        ++step;
    }
    stage->page->setKindFilter(std::nullopt);
    settle();
    bench.counters["shown"] = stage->page->list()->count();
}
BENCHMARK(BM_InvoicesKindChip)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    BenchApplication app(argc, argv);
    StandinProcess standin;
    if (!standinStarted(standin.start())) return 1;
    const QJsonObject seeded =
        standin.post("/__standin/invoices", {{"account", "demo@orvane.example"}, {"invoices", invoices()}});
    // A missing or non-numeric value reads as 0, so a failed reply stops here too, instead of
    // timing a shorter list.
    if (seeded.value("invoices").toInt() != invoiceCount) {
        std::fprintf(stderr, "bench: the stand-in did not take the invoices\n");
        return 1;
    }
    return runOnStage(standin, stage, "the list did not load the invoices");
}
