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

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <memory>
#include <optional>

namespace {

constexpr int limitMs = 30000;

template <typename Done>
bool spinUntil(Done done, int limit = limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limit) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// The stand-in as a child process, for the whole run.
class Service {
public:
    bool start() {
        process_.start(QStringLiteral(ORVANE_STANDIN_PROGRAM), {"--port", "0", "--control", "--exit-with-stdin"});
        if (!process_.waitForReadyRead(20000)) return false;
        url_ = QUrl(QString::fromUtf8(process_.readLine()).trimmed().section(' ', -1));
        return url_.isValid();
    }
    ~Service() {
        process_.closeWriteChannel();
        process_.waitForFinished(3000);
    }
    ApiStreamSession session() {
        if (token_.isEmpty()) {
            token_ = post("/v1/auth/login", {{"email", "demo@orvane.example"}, {"password", "demo-password"}}).value("access_token").toString();
        }
        return ApiStreamSession(post("/v1/devices/ph-1001/sessions", {}));
    }

private:
    QJsonObject post(const QString& path, const QJsonObject& body) {
        QNetworkRequest request(url_.resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!token_.isEmpty()) request.setRawHeader("authorization", "Bearer " + token_.toLatin1());
        std::unique_ptr<QNetworkReply> reply(network_.post(request, QJsonDocument(body).toJson()));
        spinUntil([&] { return reply->isFinished(); });
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    QProcess process_;
    QUrl url_;
    QNetworkAccessManager network_;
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
        });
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
        spinUntil([] { return environment->retiring() + environment->closing() == 0; });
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
    Service standin;
    if (!standin.start()) {
        std::fprintf(stderr, "bench: the stand-in did not start\n");
        return 1;
    }
    service = &standin;
    WebRtcEnvironment loopback(true);
    environment = &loopback;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
