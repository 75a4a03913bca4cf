// A WebRTC session's start on loopback against the stand-in's test phone: the time is from the
// offer going to the gateway (the session's phase turning to awaitingAnswer) to the first picture
// the session announces; the "start_to_offer_ms" counter is the time from start() to that offer
// (making the peer connection and the offer). Both are read by polling every millisecond. Run
// with the repetitions given below and read the median; the stream session is fetched before the
// clock starts, the gateway is dialled right after start() as the viewer does.
#include "records/api_stream_session.h"
#include "stream/gateway_connection.h"
#include "stream/video_renderer.h"
#include "stream/webrtc_environment.h"
#include "stream/webrtc_session.h"
#include "util/detach.h"

#include "standin_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <optional>

namespace {

constexpr int limitMs = 30000;

// A stream session of the demo account's first phone, signed in once for the run.
class Service {
public:
    explicit Service(StandinProcess& standin) : standin_(standin) {}
    ApiStreamSession session() {
        if (token_.isEmpty()) {
            token_ = standin_.post("/v1/auth/login", {{"email", "demo@orvane.example"}, {"password", "demo-password"}})
                         .value("access_token")
                         .toString();
        }
        return ApiStreamSession(standin_.post("/v1/devices/ph-1001/sessions", {}, token_));
    }

private:
    StandinProcess& standin_;
    QString token_;
};

Service* service = nullptr;
WebRtcEnvironment* environment = nullptr;

void BM_SessionStartToFirstPicture(benchmark::State& bench) {
    for (auto _ : bench) {
        const ApiStreamSession stream = service->session();
        GatewayConnection connection;
        WebRtcSession session(*environment, connection, false);
        bool shown = false;
        QObject::connect(&session, &WebRtcSession::videoTrackReady, [&] { shown = true; });
        QElapsedTimer elapsed;
        elapsed.start();
        std::optional<qint64> offeredNs;
        detach(session.start(stream), "bench");
        detach(connection.dial(stream), "bench");
        const bool done = spinUntil([&] {
            if (!offeredNs && session.phase() >= WebRtcSession::Phase::awaitingAnswer) offeredNs = elapsed.nsecsElapsed();
            return shown;
        }, limitMs);
        if (!done || !offeredNs) {
            bench.SkipWithError("no picture within 30 s");
            break;
        }
        bench.SetIterationTime(double(elapsed.nsecsElapsed() - *offeredNs) / 1e9);
        bench.counters["start_to_offer_ms"] = double(*offeredNs) / 1e6;
        detach(session.dispose(), "bench");
        detach(connection.dispose(), "bench");
        // The next start begins once this connection has closed (its retirement's wait and its
        // close both over), as a new attempt after a retry would not find its predecessor's
        // still running.
        spinUntil([] { return environment->retiring() + environment->closing() == 0; }, limitMs);
    }
}
BENCHMARK(BM_SessionStartToFirstPicture)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    gst_init(&argc, &argv);
    benchmark::Initialize(&argc, argv);
    StandinProcess standin;
    if (!standinStarted(standin.start())) return 1;
    Service sessions(standin);
    service = &sessions;
    WebRtcEnvironment loopback(true);
    environment = &loopback;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
