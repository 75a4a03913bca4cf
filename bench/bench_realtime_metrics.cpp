// A burst of realtime metrics, one event per phone for 1,000 listed phones, applied to the
// phone records with the notification each one sends. The whole burst should stay within 20 ms.
// The state applies a metrics event only while signed in, and this benchmark has no service to
// sign in to, so it drives the phone area's part of the event, which is all of its work.
#include "api/rozorodive_api.h"
#include "records/api_device.h"
#include "records/api_subscription.h"
#include "state/app_state.h"
#include "state/phones_area.h"

#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

QJsonObject metricsPhone(int i) {
    const QString n = QString::number(i);
    return QJsonObject{{"id", "dev_" + n}, {"name", "Phone " + n}, {"model", "Pixel 8"}, {"region", "US"},
                       {"plan", "cloud"},  {"state", "online"},     {"created_at", "2025-01-10T08:15:30Z"}};
}

void BM_MetricsBurstOverManyPhones(benchmark::State& bench) {
    const int count = int(bench.range(0));
    RozorOdiveApi api;
    AppState state(api);
    PhonesArea& phones = state.phones();
    const QJsonObject subscription{{"term", "month"}, {"price_cents", 999}, {"renews_on", "2025-04-01T00:00:00Z"}};
    for (int i = 0; i < count; ++i) phones.upsert(ApiDevice(metricsPhone(i)), ApiSubscription(subscription));
    int heard = 0;
    QObject::connect(&state, &AppState::changed, &state, [&] { ++heard; });

    QList<DeviceMetricsEvent> burst;
    for (int i = 0; i < count; ++i) {
        burst.append(DeviceMetricsEvent{0, "dev_" + QString::number(i), 0.35, 2.5, 12, 12.0 + i % 7, 29.0 + i % 2, 30.0});
    }
    for (auto _ : bench) {
        for (const DeviceMetricsEvent& event : burst) phones.applyMetrics(event);
    }
    bench.counters["notified"] = heard;
    bench.counters["diagnoses"] = double(phones.frameDiagnoses().size());
}
BENCHMARK(BM_MetricsBurstOverManyPhones)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
