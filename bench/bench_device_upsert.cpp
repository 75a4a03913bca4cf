// Re-building one phone's record among 1,000 listed ones and telling the listeners, as a
// realtime event or a re-read does. Signed out, no picture is fetched; the last-screen
// signal asks the cache for a file that is not there, as it does for every record built.
#include "api/rozorodive_api.h"
#include "records/api_device.h"
#include "records/api_subscription.h"
#include "state/app_state.h"
#include "state/phones_area.h"

#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

QJsonObject phone(int i, const char* state) {
    const QString n = QString::number(i);
    return QJsonObject{{"id", "dev_" + n},
                       {"name", "Phone " + n},
                       {"model", "Pixel 8"},
                       {"android_version", "14"},
                       {"device_code", "US-" + n},
                       {"region", "US"},
                       {"plan", "cloud"},
                       {"state", state},
                       {"created_at", "2025-01-10T08:15:30Z"},
                       {"restart_schedule", QJsonValue()},
                       {"stream", QJsonObject{{"quality", "high"}}},
                       {"thumbnail", QJsonObject{{"etag", "e" + n}, {"width", 1080}, {"height", 2400},
                                                 {"captured_at", "2025-03-01T11:58:00Z"}}}};
}

void BM_UpsertOneOfManyAndNotify(benchmark::State& bench) {
    const int count = int(bench.range(0));
    RozorOdiveApi api;
    AppState state(api);
    PhonesArea& phones = state.phones();
    const QJsonObject subscription{{"term", "month"}, {"price_cents", 999}, {"renews_on", "2025-04-01T00:00:00Z"}};
    for (int i = 0; i < count; ++i) phones.upsert(ApiDevice(phone(i, "online")), ApiSubscription(subscription));
    // Pictures held by every record, so carrying them over is part of the cost.
    const QByteArray picture(256 * 1024, 'p');
    for (int i = 0; i < count; ++i) {
        RozorOdive& record = *phones.findDevice(QStringLiteral("dev_") + QString::number(i));
        record.thumbnail = picture;
        record.thumbnailEtag = QStringLiteral("e") + record.id.mid(4);
    }
    int heard = 0;
    QObject::connect(&state, &AppState::changed, &state, [&] { heard += int(phones.devices().size() > 0); });

    // The phone in the middle of the list, flipping between two states.
    const ApiDevice stopping(phone(count / 2, "stopping"));
    const ApiDevice online(phone(count / 2, "online"));
    bool flip = false;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(phones.upsert(flip ? online : stopping, std::nullopt));
        state.notifyListeners();
        flip = !flip;
    }
    bench.counters["notified"] = heard;
}
BENCHMARK(BM_UpsertOneOfManyAndNotify)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
