// The full list of support conversations over 2,000 tickets at the stand-in. A keystroke in its
// search field (the match, the grouping and the first rows laid out, up to the painted picture)
// takes within 16 ms; the median and the 95th percentile of the keystrokes are reported.
#include "api/rozorodive_api.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/support_area.h"
#include "support/support_ticket_list.h"
#include "support/support_tickets_screen.h"
#include "widgets/search_field.h"

#include "standin_app.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

constexpr int ticketCount = 2'000;

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

QJsonArray manyTickets() {
    const char* const statuses[] = {"open", "waiting_admin", "solved", "closed", "waiting_user"};
    const char* const categories[] = {"billing", "refund", "device", "streaming", "account", "abuse", "other"};
    const char* const subjects[] = {"Phone restarts during calls", "Refund for a cancelled plan", "Stream stutters at night",
                                    "Change the billing address", "Cannot install an app", "Invoice needs our VAT number"};
    QJsonArray tickets;
    for (int n = 1; n <= ticketCount; ++n) {
        // About one in twenty waits on the user or has a reply unread.
        QJsonObject ticket{{"id", QStringLiteral("tk-%1").arg(n)},
                           {"number", n},
                           {"subject", QStringLiteral("%1 %2").arg(QLatin1String(subjects[n % 6])).arg(n)},
                           {"status", statuses[n % 20 == 0 ? 4 : n % 4]},
                           {"category", categories[n % 7]},
                           {"unread", n % 37 == 0}};
        if (n % 3 == 0) ticket.insert("device_id", "ph-1001");
        tickets.append(ticket);
    }
    return tickets;
}

// The signed-in state with the 2,000 tickets and a shown window holding the list.
struct Stage {
    RozorOdiveApi api;
    AppState state{api};
    QWidget window;
    SupportTicketsScreen* screen = nullptr;

    bool start() {
        if (!signInDemo(state, [&] { return state.support().supportTickets().size() == ticketCount; })) return false;
        new AppScope(state, &window);
        screen = new SupportTicketsScreen;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        window.resize(1100, 900);
        window.show();
        return spinUntil([&] { return screen->list()->entries().size() > 25; });
    }
};

Stage* stage = nullptr;

// A search typed from an empty field and taken back in one go, over and over: every keystroke
// matches, groups and lays out rows ("refund" and its beginnings match hundreds, in both
// groups), the first one scanning all 2,000 from an empty query.
void BM_SearchKeystroke(benchmark::State& bench) {
    QLineEdit* editor = stage->screen->searchField()->editor();
    editor->setFocus();
    editor->clear();
    settle();
    const QString word = QStringLiteral("refund");
    std::vector<double> times;
    std::vector<double> firsts;
    std::vector<double> clears;
    qsizetype typed = 0;
    size_t fewest = std::numeric_limits<size_t>::max();
    for (auto _ : bench) {
        const auto began = std::chrono::steady_clock::now();
        if (typed < word.size()) editor->insert(word.at(typed++));
        else {
            editor->selectAll();
            editor->backspace();
            typed = 0;
        }
        settle();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        bench.SetIterationTime(took.count());
        times.push_back(took.count() * 1000);
        if (typed == 1) firsts.push_back(took.count() * 1000);
        if (typed == 0) clears.push_back(took.count() * 1000);
        fewest = std::min(fewest, stage->screen->list()->entries().size());
    }
    const auto at = [](std::vector<double> sorted, double share) {
        if (sorted.empty()) return 0.0;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * share))];
    };
    bench.counters["median_ms"] = at(times, 0.5);
    bench.counters["p95_ms"] = at(times, 0.95);
    bench.counters["first_key_median_ms"] = at(firsts, 0.5);
    bench.counters["clear_median_ms"] = at(clears, 0.5);
    bench.counters["fewest_entries"] = double(fewest);
    editor->clear();
    settle();
}
BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Iterations(700)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    BenchApplication app(argc, argv);
    StandinProcess standin;
    if (!standinStarted(standin.start())) return 1;
    // The sign-in's load and the list's own both answer the 2,000.
    const QJsonObject answer{{"body", QJsonObject{{"tickets", manyTickets()}}}};
    standin.post("/__standin/script",
                 {{"method", "GET"}, {"path", "/v1/support/tickets"}, {"answers", QJsonArray{answer, answer, answer}}});
    return runOnStage(standin, stage, "the support list did not load its tickets");
}
