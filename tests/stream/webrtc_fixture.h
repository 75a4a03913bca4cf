#pragma once

#include "task_outcome.h"

#include "records/api_stream_session.h"
#include "stream/gateway_connection.h"
#include "stream/video_renderer.h"
#include "stream/webrtc_environment.h"
#include "stream/webrtc_session.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/standin_fixture.h"
#include "support/test_clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

namespace stream_test {

using namespace std::chrono_literals;

inline QString failureOf(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// One stream attempt: its gateway link and its session, as the viewer holds them.
struct Attempt {
    Attempt(WebRtcEnvironment& environment, TestClock& clock) : connection(systemClock), session(environment, connection, false, clock) {
        QObject::connect(&session, &WebRtcSession::videoTrackReady, [this](const QPointer<VideoRenderer>&) { ++videoReady; });
        QObject::connect(&session, &WebRtcSession::audioTrackReady, [this](bool attached) { audioReady = attached; });
        QObject::connect(&session, &WebRtcSession::frames, [this](const QByteArray& png) { frames.append(png); });
        QObject::connect(&session, &WebRtcSession::connectionState, [this](const QString& state) { states.append(state); });
    }

    SystemClock systemClock;   // the gateway's heartbeat runs in real time
    GatewayConnection connection;
    WebRtcSession session;
    int videoReady = 0;
    bool audioReady = false;
    QList<QByteArray> frames;
    QStringList states;
};

// Sessions against the stand-in's test phone over loopback. The session's own timers (answer
// limit, audio warm-up, retirement) run on a test clock.
class WebRtcOnStandin : public test::StandinTest {
protected:
    void TearDown() override {
        for (auto& attempt : attempts_) test::run(attempt->session.dispose());
        // Retired connections close 2 s after their disposal, or once the opening ones ended.
        clock.advance(WebRtcSession::openingLimit + WebRtcSession::retireAfter);
        EXPECT_TRUE(test::waitUntil([this] { return environment.retiring() == 0 && environment.closing() == 0; }));
        attempts_.clear();
    }

    QJsonObject post(const QString& path, const QJsonObject& body, const QString& token = {}) {
        QNetworkRequest request(standin().url().resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!token.isEmpty()) request.setRawHeader("authorization", "Bearer " + token.toLatin1());
        std::unique_ptr<QNetworkReply> reply(network_.post(request, QJsonDocument(body).toJson()));
        EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        return QJsonDocument::fromJson(reply->readAll()).object();
    }
    ApiStreamSession streamSession() {
        if (token_.isEmpty()) {
            token_ = post("/v1/auth/login", {{"email", "demo@orvane.example"}, {"password", "demo-password"}}).value("access_token").toString();
        }
        return ApiStreamSession(post("/v1/devices/ph-1001/sessions", {}, token_));
    }
    Attempt& attempt() { return *attempts_.emplace_back(std::make_unique<Attempt>(environment, clock)); }
    // Starts the session and dials its gateway; gives the running start.
    std::shared_ptr<Outcome<void>> open(Attempt& a, bool dial = true) {
        const ApiStreamSession session = streamSession();
        auto started = start(a.session.start(session));
        if (dial) test::run(a.connection.dial(session));
        return started;
    }
    // Until retired connections, waiting or closing, are down to `count`.
    bool closedDownTo(int count) {
        return test::waitUntil([this, count] { return environment.retiring() + environment.closing() == count; });
    }
    // Until the session's offer went to the gateway (queued there while it is not dialled).
    static bool offerSent(const Attempt& a) {
        return test::waitUntil([&] { return a.session.phase() >= WebRtcSession::Phase::awaitingAnswer; });
    }
    QStringList inputs() { return texts("inputs"); }
    QStringList offers() { return texts("offers"); }
    QStringList texts(const char* key) {
        QStringList list;
        for (const QJsonValue& text : standin().control("gateway/inputs", std::nullopt).value(key).toArray()) list.append(text.toString());
        return list;
    }
    bool waitForInputs(int count) {
        return test::waitUntil([&] { return inputs().size() >= count; }, 30s);
    }

    TestClock clock;
    WebRtcEnvironment environment{true};   // 127.0.0.1 only: the stand-in runs on this machine
    test::LogCapture log;

private:
    QNetworkAccessManager network_;
    QString token_;
    std::vector<std::unique_ptr<Attempt>> attempts_;
};

}  // namespace stream_test
