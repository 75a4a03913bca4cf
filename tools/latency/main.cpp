// Glass-to-glass latency on loopback. The stand-in's test phone stamps every picture with its
// drawing time; the tool reads the stamp back (1) from the QImage that the client's
// WebRtcSession hands to the Qt thread and (2) from the appsink buffer of a bare GStreamer
// receiver with the same latency and sink settings, and reports the median and 95th
// percentile of each. It also times (3) decoded to shown: from the appsink callback to the end
// of the viewer's picture box painting that picture, offscreen.
//
// With --x-server it instead shows the bare receiver's pictures in a window on an X server of its
// own (Xvfb) and reads the stamps back from the server's pixels: the yardstick that
// bench/main_road_timing runs in turns with the whole program's phone window for their ratio.
#include "bare_receiver.h"

#ifdef LATENCY_X_SERVER
#include "bare_on_x.h"
#include "x_server.h"
#endif

#include "records/api_stream_session.h"
#include "stream/gateway_connection.h"
#include "stream/video_renderer.h"
#include "stream/webrtc_environment.h"
#include "stream/webrtc_session.h"
#include "util/clock.h"
#include "util/detach.h"
#include "viewer/picture_box.h"
#include "viewer/viewer_screen.h"

#include <QCommandLineParser>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTimer>

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Service {
    QProcess process;
    QUrl url;
    QNetworkAccessManager network;

    bool start(const QString& program) {
        process.start(program, {"--port", "0", "--control", "--exit-with-stdin"});
        if (!process.waitForReadyRead(20000)) return false;
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        url = QUrl(line.section(' ', -1));
        return url.isValid();
    }
    ApiStreamSession session() { return openDemoSession(network, url); }
};

// A layer over the picture, where the input layer lies: it paints after the box in the same
// pass, so the end of its paint is the end of the picture's.
class PaintProbe final : public QWidget {
public:
    PaintProbe(const QPointer<VideoRenderer>& renderer, QList<double>& samples, const bool& measuring)
        : renderer_(renderer), samples_(samples), measuring_(measuring) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!measuring_ || !renderer_) return;
        const qint64 arrived = renderer_->frameArrivedNs();
        if (arrived == 0 || arrived == lastArrived_) return;
        lastArrived_ = arrived;
        samples_.append(double(qint64(g_get_monotonic_time()) * 1000 - arrived) / 1e6);
    }

private:
    const QPointer<VideoRenderer>& renderer_;
    QList<double>& samples_;
    const bool& measuring_;
    qint64 lastArrived_ = 0;
};

struct Figures {
    double median = 0;
    double p95 = 0;
    int count = 0;
};

Figures summarise(QList<double> samples) {
    Figures figures;
    figures.count = int(samples.size());
    if (samples.isEmpty()) return figures;
    std::sort(samples.begin(), samples.end());
    figures.median = samples[samples.size() / 2];
    figures.p95 = samples[std::min<qsizetype>(samples.size() - 1, qsizetype(samples.size() * 0.95))];
    return figures;
}

Figures measureSession(Service& service, WebRtcEnvironment& environment, int seconds) {
    GatewayConnection connection;
    WebRtcSession session(environment, connection, false);
    QList<double> samples;
    bool measuring = false;
    QPointer<VideoRenderer> watched;   // announced again on every size change
    QObject::connect(&session, &WebRtcSession::videoTrackReady, [&](QPointer<VideoRenderer> renderer) {
        if (!renderer || std::exchange(watched, renderer) == renderer) return;
        QObject::connect(renderer, &VideoRenderer::frameReady, renderer, [&](const QImage& image) {
            if (!measuring) return;
            const double ms = sinceStamp(readStamp([&](int x, int y) { return qGray(image.pixel(x, y)); }));
            if (ms >= 0) samples.append(ms);
        });
    });
    const ApiStreamSession stream = service.session();
    detach(session.start(stream), "latency");
    detach(connection.dial(stream), "latency");
    if (!turnUntil([&] { return session.renderer() && session.renderer()->framesShown() > 0; }, 30000)) {
        std::fprintf(stderr, "latency: the session showed no picture\n");
    }
    spin(2000);   // past the first key frame and the encoder's start
    measuring = true;
    spin(seconds * 1000);
    measuring = false;
    detach(session.dispose(), "latency");
    detach(connection.dispose(), "latency");
    spin(500);
    return summarise(samples);
}

// The session's pictures in a picture box contained in a 1360 x 900 window, as the viewer shows them.
Figures measureShown(Service& service, WebRtcEnvironment& environment, int seconds) {
    GatewayConnection connection;
    WebRtcSession session(environment, connection, false);
    QList<double> samples;
    bool measuring = false;
    QPointer<VideoRenderer> shown;
    QWidget window;
    window.resize(1360, 900);
    auto* box = new PictureBox(&window);
    box->setGeometry(ViewerScreen::fitPicture(QSizeF(window.size()), 720.0 / 1280, StreamFit::contain).toRect());
    box->setLayer(new PaintProbe(shown, samples, measuring));
    window.show();
    QObject::connect(&session, &WebRtcSession::videoTrackReady, [&](QPointer<VideoRenderer> renderer) {
        shown = renderer;
        box->showVideo(renderer);
    });
    const ApiStreamSession stream = service.session();
    detach(session.start(stream), "latency");
    detach(connection.dial(stream), "latency");
    if (!turnUntil([&] { return session.renderer() && session.renderer()->framesShown() > 0; }, 30000)) {
        std::fprintf(stderr, "latency: the session showed no picture\n");
    }
    spin(2000);
    measuring = true;
    spin(seconds * 1000);
    measuring = false;
    detach(session.dispose(), "latency");
    detach(connection.dispose(), "latency");
    spin(500);
    return summarise(samples);
}

Figures measureBare(Service& service, int seconds) {
    GatewayConnection connection;
    BareReceiver receiver;
    connectBare(service.session(), connection, receiver);
    turnUntil([&] { return !receiver.latencies().isEmpty(); }, 30000);
    spin(2000);
    receiver.latencies();
    spin(seconds * 1000);
    const QList<double> samples = receiver.latencies();
    detach(connection.dispose(), "latency");
    spin(500);
    return summarise(samples);
}

#ifdef LATENCY_X_SERVER
// The bare receiver's pictures in a window on an X server of its own, at the size a phone window
// of its default size shows them, read back from the server. Empty when it ran, else why not.
QString measureBareOnX(Service& service, int seconds) {
    using namespace std::chrono_literals;
    XvfbServer server;
    if (const QString problem = server.start(60s); !problem.isEmpty()) return problem;
    const auto span = std::chrono::seconds(seconds);
    const BareOnX bare = measureBareOnX(server.display(), service.session(), defaultPhonePicture, 2s, span);
    if (!bare.problem.isEmpty()) return bare.problem;
    std::printf("bare receiver in an X window, read back from the X server: %s\n", qPrintable(bare.read.summary(span)));
    std::printf("its %s\n", qPrintable(bare.showCostSummary()));
    std::printf("(bench/main_road_timing reads the phone window and this receiver the same way, in turns, with their ratio)\n");
    return {};
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gst_init(&argc, &argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Glass-to-glass latency of the WebRTC session against a bare GStreamer receiver.");
    parser.addHelpOption();
    const QCommandLineOption secondsOption("seconds", "Seconds measured per receiver.", "seconds", "20");
    const QCommandLineOption standinOption("standin", "The stand-in program.", "path", ORVANE_STANDIN_PROGRAM);
    parser.addOptions({secondsOption, standinOption});
#ifdef LATENCY_X_SERVER
    const QCommandLineOption xOption("x-server", "Only the bare receiver, shown on an X server of its own and read back from it.");
    parser.addOption(xOption);
#endif
    parser.process(app);
    const int seconds = std::max(1, parser.value(secondsOption).toInt());

    Service service;
    if (!service.start(parser.value(standinOption))) {
        std::fprintf(stderr, "latency: the stand-in did not start\n");
        return 1;
    }
#ifdef LATENCY_X_SERVER
    if (parser.isSet(xOption)) {
        const QString problem = measureBareOnX(service, seconds);
        service.process.closeWriteChannel();
        service.process.waitForFinished(3000);
        if (problem.isEmpty()) return 0;
        std::fprintf(stderr, "latency: %s\n", qPrintable(problem));
        return 1;
    }
#endif
    WebRtcEnvironment environment(true);
    const Figures bare = measureBare(service, seconds);
    const Figures ours = measureSession(service, environment, seconds);
    const Figures painted = measureShown(service, environment, seconds);
    std::printf("bare receiver: median %.1f ms, p95 %.1f ms (%d pictures)\n", bare.median, bare.p95, bare.count);
    std::printf("WebRtcSession: median %.1f ms, p95 %.1f ms (%d pictures)\n", ours.median, ours.p95, ours.count);
    std::printf("decoded to shown: median %.1f ms, p95 %.1f ms (%d pictures; targets 5 and 12)\n", painted.median, painted.p95,
                painted.count);
    if (bare.median > 0) std::printf("ratio: median %.2f, p95 %.2f (target <= 1.2)\n", ours.median / bare.median, ours.p95 / std::max(bare.p95, 0.001));
    service.process.closeWriteChannel();
    service.process.waitForFinished(3000);
    return 0;
}
