// Decoding one page of the phone list and reading every field the phone records use.
#include "models/stream_preference.h"
#include "records/api_device.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

// A list answer of `count` phones, each carrying every key the records read.
QByteArray phoneListAnswer(int count) {
    // Each record varies by remainders of `i`, so optional keys switch between filled and null
    // across one list. Phone 9 has a null region (9 % 3 = 0), is online, has no restart schedule
    // and isn't shared. Phone 10 has region eu-west, is provisioning at progress 10, has a
    // schedule and carries `shared_from`.
    QJsonArray devices;
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        // Absent values are sent as explicit JSON nulls (`QJsonValue()`), so the key is still
        // there and the readers meet null rather than a missing key. The plan arrives twice with
        // different values, as the object's id "pro" and as `plan_id` "basic", and a phone carries
        // both `stream` and `stream_quality`.
        devices.append(QJsonObject{
            {"id", "dev_" + n},
            {"name", "Phone " + n},
            {"model", "Pixel 8"},
            {"model_profile", "prof_" + n},
            {"model_on_device", i % 2 == 0},
            {"android_version", "14"},
            {"device_code", "EU-" + n},
            {"region", i % 3 == 0 ? QJsonValue() : QJsonValue("eu-west")},
            {"region_code", "eu"},
            {"plan", QJsonObject{{"id", "pro"}}},
            {"plan_id", "basic"},
            {"state", i % 5 == 0 ? "provisioning" : "online"},
            {"state_progress", i % 100},
            {"suspension_reason", QJsonValue()},
            {"root_enabled", false},
            {"upgrading", false},
            {"deleting", false},
            {"purchased_days", 30},
            {"share_count", i % 4},
            {"created_at", "2025-01-10T08:15:30.123456Z"},
            {"last_used_at", "2025-03-01T11:59:00+01:00"},
            {"shared_from", i % 10 == 0 ? QJsonValue(QJsonObject{{"share_id", "s" + n},
                                                                   {"owner_email", "owner@example.org"},
                                                                   {"expires_at", "2025-04-01T00:00:00Z"},
                                                                   {"from_transfer", "true"}})
                                        : QJsonValue()},
            {"pending_transfer", QJsonValue()},
            {"thumbnail", QJsonObject{{"etag", "W/\"" + n + "\""},
                                      {"width", 1080},
                                      {"height", 2400},
                                      {"captured_at", "2025-03-01T11:58:00Z"}}},
            {"restart_schedule", i % 2 == 0 ? QJsonValue(QJsonObject{{"time", "03:00"}, {"days", QJsonArray{"mon"}}})
                                            : QJsonValue()},
            {"stream", QJsonObject{{"quality", "balanced"}, {"resolution", "1080 × 2400"}}},
            {"stream_quality", "high"},
        });
    }
    // Compact output leaves out indentation, so the decoder's time and the byte throughput count
    // data rather than whitespace.
    return QJsonDocument(QJsonObject{{"devices", devices}, {"next_cursor", "c2"}}).toJson(QJsonDocument::Compact);
}

// Shared by the full-page and read-only benchmarks, so both time the same reads. Each result goes
// through `DoNotOptimize`; without it the compiler could drop an accessor whose value nobody uses.
// A new field in the records needs a line here to be counted.
void readEveryField(const ApiDevice& d) {
    benchmark::DoNotOptimize(d.id());
    benchmark::DoNotOptimize(d.name());
    benchmark::DoNotOptimize(d.model());
    benchmark::DoNotOptimize(d.carriesModel());
    benchmark::DoNotOptimize(d.modelProfile());
    benchmark::DoNotOptimize(d.modelOnDevice());
    benchmark::DoNotOptimize(d.androidVersion());
    benchmark::DoNotOptimize(d.deviceCode());
    benchmark::DoNotOptimize(d.region());
    benchmark::DoNotOptimize(d.planId());
    benchmark::DoNotOptimize(d.state());
    benchmark::DoNotOptimize(d.stateProgress());
    benchmark::DoNotOptimize(d.suspensionReason());
    benchmark::DoNotOptimize(d.rootEnabled());
    benchmark::DoNotOptimize(d.upgrading());
    benchmark::DoNotOptimize(d.deleting());
    benchmark::DoNotOptimize(d.purchasedDays());
    benchmark::DoNotOptimize(d.shareCount());
    benchmark::DoNotOptimize(d.createdAt());
    benchmark::DoNotOptimize(d.lastUsedAt());
    // Holding the nested record in `shared` lets its four fields be read from one `sharedFrom()`
    // call. The answer fills it for one phone in ten, so 100 of 1,000 phones can take this branch.
    if (const auto shared = d.sharedFrom()) {
        benchmark::DoNotOptimize(shared->shareId());
        benchmark::DoNotOptimize(shared->ownerEmail());
        benchmark::DoNotOptimize(shared->expiresAt());
        benchmark::DoNotOptimize(shared->fromTransfer());
    }
    benchmark::DoNotOptimize(d.pendingTransfer());
    // Unlike the share, the answer gives every phone a thumbnail object, so this nested read
    // belongs to the usual cost of a phone.
    if (const auto thumbnail = d.thumbnail()) {
        benchmark::DoNotOptimize(thumbnail->etag());
        benchmark::DoNotOptimize(thumbnail->width());
        benchmark::DoNotOptimize(thumbnail->height());
        benchmark::DoNotOptimize(thumbnail->capturedAt());
    }
    benchmark::DoNotOptimize(d.restartSchedule());
    benchmark::DoNotOptimize(d.carriesRestartSchedule());
    benchmark::DoNotOptimize(d.stream());
    benchmark::DoNotOptimize(d.carriesStream());
}

void BM_PhoneListPage(benchmark::State& state) {
    // Built before the loop, so making the answer isn't timed; every iteration decodes the same
    // bytes.
    const QByteArray body = phoneListAnswer(int(state.range(0)));
    for (auto _ : state) {
        // `object()` gives an empty object when the text doesn't parse, so a broken answer would
        // show up as a very fast run rather than an error.
        const QJsonObject answer = QJsonDocument::fromJson(body).object();
        const auto devices = ApiRecord::listOf<ApiDevice>(answer, QLatin1String("devices"));
        for (const auto& device : devices) readEveryField(device);
        // The cursor sits beside the list, not in a phone, so `readEveryField` doesn't reach it.
        benchmark::DoNotOptimize(answer.value(QLatin1String("next_cursor")));
    }
    // Set after the loop, when `iterations()` holds the final count; the total lets the library
    // report bytes per second.
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["phones"] = double(state.range(0));
}
// The argument reaches the function as `range(0)`: 1,000 phones to a page.
BENCHMARK(BM_PhoneListPage)->Arg(1000)->Unit(benchmark::kMillisecond);

// The two halves of the page: decoding alone, and reading a decoded page.
void BM_PhoneListDecodeOnly(benchmark::State& state) {
    // The same builder and count as the full page, so the two times can be compared directly.
    const QByteArray body = phoneListAnswer(int(state.range(0)));
    // The decoded object is a temporary, so freeing it is timed along with the parse, as it is in
    // the full-page loop.
    for (auto _ : state) benchmark::DoNotOptimize(QJsonDocument::fromJson(body).object());
}
BENCHMARK(BM_PhoneListDecodeOnly)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PhoneListReadOnly(benchmark::State& state) {
    // Decoded once outside the loop; the object keeps its own data, so the temporary answer text
    // may go away.
    const QJsonObject answer = QJsonDocument::fromJson(phoneListAnswer(int(state.range(0)))).object();
    for (auto _ : state) {
        // The list of records is made anew in each pass, so building the records counts as reading
        // and not just the accessor calls.
        const auto devices = ApiRecord::listOf<ApiDevice>(answer, QLatin1String("devices"));
        for (const auto& device : devices) readEveryField(device);
    }
}
BENCHMARK(BM_PhoneListReadOnly)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
