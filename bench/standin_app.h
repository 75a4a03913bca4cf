#pragma once

#include "standin_process.h"

#include "api/api_config.h"
#include "platform/life_cycle.h"
#include "site.h"
#include "state/app_state.h"
#include "state/sign_in_area.h"
#include "theme/app_fonts.h"
#include "util/detach.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

// The application of a widget benchmark: offscreen unless a platform is set, with the app's fonts
// and the benchmark's own options taken from the command line.
class BenchApplication : public QApplication {
public:
    BenchApplication(int& argc, char** argv) : QApplication(offscreenByDefault(argc), argv) {
        AppFonts::load();
        benchmark::Initialize(&argc, argv);
    }

private:
    static int& offscreenByDefault(int& argc) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }
};

// The application in the background, so that polls (the phones pane reloads its list every few
// seconds) do not run under the timings.
class BackgroundLifeCycle final : public LifeCycle {
public:
    State state() const override { return State::hidden; }
};

// Points the service and the realtime channel at the stand-in.
inline void useStandin(const StandinProcess& standin) {
    ApiConfig::setBaseUrlOverride(standin.url().toString());
    Site::overrideForTests({.serviceBaseUrl = {}, .realtimeUrl = standin.url().toString().replace("http", "ws") + "/v1", .webBase = {}});
}

// Signs the seed account in on `state` and spins until it is in and `ready` holds as well.
template <typename Ready>
bool signInDemo(AppState& state, Ready ready) {
    auto signedIn = std::make_shared<bool>(false);
    detach([](AppState& s, std::shared_ptr<bool> done) -> QCoro::Task<> {
        co_await s.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"));
        *done = true;
    }(state, signedIn), QStringLiteral("bench"));
    return spinUntil([&] { return *signedIn && ready(); });
}
inline bool signInDemo(AppState& state) {
    return signInDemo(state, [] { return true; });
}

// Runs the registered benchmarks over a `Stage` readied against the stand-in with the application
// in the background; `current` points at the stage while they run.
template <typename Stage>
int runOnStage(const StandinProcess& standin, Stage*& current, const char* notReady) {
    useStandin(standin);
    BackgroundLifeCycle background;
    LifeCycle::setCurrent(&background);
    Stage running;
    if (!running.start()) {
        std::fprintf(stderr, "bench: %s\n", notReady);
        return 1;
    }
    current = &running;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    current = nullptr;
    return 0;
}
