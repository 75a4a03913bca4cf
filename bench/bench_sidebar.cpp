// The sidebar beside 1,000 phones. Every realtime event notifies the state, and the sidebar
// follows each notification: a change to one phone should reach the screen within 2 ms. A
// keystroke in its phone search filters every phone and lays out the rows in view, within
// 8 ms. Both are timed up to the painted picture (the posted updates processed).
#include "api/rozorodive_api.h"
#include "records/api_device.h"
#include "records/api_subscription.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "theme/app_fonts.h"
#include "widgets/app_sidebar.h"
#include "widgets/focus_handle.h"
#include "widgets/shared_text.h"
#include "widgets/sidebar_phone_list.h"
#include "widgets/sidebar_phones.h"

#include <QApplication>
#include <QJsonObject>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

QJsonObject phone(int i, const char* state) {
    const QString n = QString::number(i);
    return QJsonObject{{"id", "dev_" + n},   {"name", "Phone " + n}, {"model", "Pixel 8"},
                       {"android_version", "14"}, {"device_code", "US-" + n}, {"region", "US"},
                       {"plan", "cloud"},     {"state", state},          {"created_at", "2025-01-10T08:15:30Z"}};
}

// A state holding `count` phones, and a shown window with the sidebar over it.
struct Stage {
    RozorOdiveApi api;
    AppState state{api};
    SharedText search;
    FocusHandle focus{QStringLiteral("device search")};
    QWidget window;
    AppSidebar* sidebar = nullptr;

    explicit Stage(int count) {
        const QJsonObject subscription{{"term", "month"}, {"price_cents", 999}, {"renews_on", "2025-04-01T00:00:00Z"}};
        for (int i = 0; i < count; ++i) state.phones().upsert(ApiDevice(phone(i, "online")), ApiSubscription(subscription));
        new AppScope(state, &window);
        AppSidebarInputs in;
        in.search = &search;
        in.searchFocus = &focus;
        sidebar = new AppSidebar(in);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(sidebar);
        window.resize(AppSidebar::fullWidth, 900);
        window.show();
        settle();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};

void BM_SidebarFollowsOnePhoneChange(benchmark::State& bench) {
    Stage stage(int(bench.range(0)));
    // A phone in view, flipping between two states, as the realtime channel reports.
    const ApiDevice stopping(phone(3, "stopping"));
    const ApiDevice online(phone(3, "online"));
    bool flip = false;
    for (auto _ : bench) {
        stage.state.phones().upsert(flip ? online : stopping, std::nullopt);
        stage.state.notifyListeners();
        Stage::settle();
        flip = !flip;
    }
    bench.counters["rows"] = stage.sidebar->phoneArea()->model()->rowCount();
}
BENCHMARK(BM_SidebarFollowsOnePhoneChange)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_SidebarSearchKeystroke(benchmark::State& bench) {
    Stage stage(int(bench.range(0)));
    // Typing one more character and taking it back: "phone 1" finds 111 phones, "phone 12" 11.
    bool longer = false;
    for (auto _ : bench) {
        stage.search.setText(longer ? QStringLiteral("phone 12") : QStringLiteral("phone 1"));
        Stage::settle();
        longer = !longer;
    }
    bench.counters["rows"] = stage.sidebar->phoneArea()->model()->rowCount();
}
BENCHMARK(BM_SidebarSearchKeystroke)->Arg(1000)->Unit(benchmark::kMicrosecond);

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
