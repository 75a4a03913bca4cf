// The UI thread's share of keeping a grabbed frame as a phone's last screen: the record and
// listeners at once, then the file's write and rename, which a worker does while the UI thread
// goes on. A 1080 × 2400 PNG of a busy screen is a few hundred KB. Waiting for the worker is
// left out of the timing; the continuation after it runs inside the pause and is a few checks.
#include "api/rozorodive_api.h"
#include "records/api_device.h"
#include "records/api_subscription.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/previews_area.h"

#include "busy_screen.h"

#include <QBuffer>
#include <QEventLoop>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QByteArray busyScreenPng() {
    const QImage image = busyScreen();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void BM_KeepLastScreen(benchmark::State& bench) {
    // The program's file cache, in a folder of the benchmark's own.
    QTemporaryDir cacheHome;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    RozorOdiveApi api;
    AppState state(api);
    state.phones().upsert(ApiDevice(QJsonObject{{"id", "ph-1"}, {"name", "Phone"}, {"state", "online"},
                                                {"region", "US"}, {"plan", "cloud"}, {"stream", QJsonObject{}},
                                                {"restart_schedule", QJsonValue()}}),
                          std::nullopt);
    int heard = 0;
    QObject::connect(&state, &AppState::changed, &state, [&] { ++heard; });
    const QByteArray picture = busyScreenPng();

    for (auto _ : bench) {
        bool done = false;
        auto keep = [](PreviewsArea& previews, QByteArray bytes, bool& finished) -> QCoro::Task<> {
            co_await previews.keepLastScreen(QStringLiteral("ph-1"), std::move(bytes), 0.45);
            finished = true;
        };
        auto running = keep(state.previews(), picture, done);
        bench.PauseTiming();
        QEventLoop loop;
        while (!done) loop.processEvents(QEventLoop::WaitForMoreEvents);
        bench.ResumeTiming();
    }
    bench.counters["picture_kb"] = double(picture.size()) / 1024.0;
    bench.counters["notified"] = heard;
    qunsetenv("XDG_CACHE_HOME");
}
BENCHMARK(BM_KeepLastScreen)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
