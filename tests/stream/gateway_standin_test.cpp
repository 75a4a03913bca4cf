#include "gateway_recorder.h"
#include "task_outcome.h"

#include "stream/app_socket.h"
#include "stream/gateway_connection.h"
#include "support/run_task.h"
#include "support/standin_fixture.h"
#include "support/test_clock.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace stream_test;

namespace {

// The connection against the stand-in's gateway, with a stream session taken over plain HTTP.
class GatewayOnStandin : public test::StandinTest {
protected:
    // Blocks until the reply is finished. A status other than 200 fails the test but does not stop
    // it, and the body is still parsed; one that is not a JSON object yields an empty object.
    QJsonObject post(const QString& path, const QJsonObject& body, const QString& token = {}) {
        QNetworkRequest request(standin().url().resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!token.isEmpty()) request.setRawHeader("authorization", "Bearer " + token.toLatin1());
        std::unique_ptr<QNetworkReply> reply(network_.post(request, QJsonDocument(body).toJson()));
        EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        return QJsonDocument::fromJson(reply->readAll()).object();
    }
    // The login goes out without a token; the token it returns then authorises the session
    // request.
    ApiStreamSession openSession() {
        const QString token =
            post("/v1/auth/login", {{"email", "demo@orvane.example"}, {"password", "demo-password"}}).value("access_token").toString();
        return ApiStreamSession(post("/v1/devices/ph-1001/sessions", {}, token));
    }

    QNetworkAccessManager network_;
    TestClock clock;
    GatewayConnection connection{clock};
    GatewayRecorder recorder{connection};
};

TEST_F(GatewayOnStandin, HeartbeatsAreAnsweredUntilTheGatewayFallsSilent) {
    QPointer<AppSocket> dialled;
    // Wraps the normal connect to keep a weak pointer to the socket, while ownership goes to the
    // connection. The pointer turns null when the socket is deleted, which is how the end of the
    // test sees it let go.
    connection.connector = [&dialled](QString url) -> QCoro::Task<std::unique_ptr<AppSocket>> {
        std::unique_ptr<AppSocket> socket = co_await AppSocket::connect(url);
        dialled = socket.get();
        co_return socket;
    };
    test::run(connection.dial(openSession()));
    for (int second = 1; second <= 6; ++second) {
        clock.advance(GatewayConnection::heartbeatPeriod);
        // Waiting for this beat's event before the next advance keeps each ping answered in turn;
        // after beat 3, for example, at least three lines must be there.
        ASSERT_TRUE(test::waitUntil([&] { return recorder.events.size() >= second; }));
        EXPECT_EQ(recorder.events.last(), "quality 0 excellent");
    }
    EXPECT_TRUE(connection.isOpen());

    standin().control("gateway/pings", QJsonObject{{"answer", false}});
    // Stops one millisecond short of the limit, where no end may be reported yet; the next single
    // millisecond must bring it. Draining in between gives a premature end the chance to show.
    clock.advance(GatewayConnection::silenceLimit - 1ms);
    test::drainEvents();
    EXPECT_TRUE(recorder.ends.isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(recorder.ends.size(), 1);
    EXPECT_TRUE(recorder.ends[0].silent);
    // The dead link's socket is closed ten seconds later and then let go.
    clock.advance(GatewayConnection::closeDelay - 1ms);
    test::drainEvents();
    EXPECT_FALSE(dialled.isNull());
    clock.advance(1ms);
    EXPECT_TRUE(test::waitUntil([&] { return dialled.isNull(); }));
}

TEST_F(GatewayOnStandin, ScriptedMessagesAndClosesReachTheViewer) {
    const ApiStreamSession session = openSession();
    // Started before the dial and not awaited, so that the close further down has an unfinished
    // task to fail.
    auto offer = start(connection.negotiate(QStringLiteral("v=0")));
    test::run(connection.dial(session));
    standin().control("gateway/send", QJsonObject{{"message", QJsonObject{{"type", "viewers"}, {"payload", QJsonObject{{"count", 2}}}}},
                                                  {"session", session.sessionId()}});
    ASSERT_TRUE(test::waitUntil([&] { return recorder.events.contains("viewers 2"); }));

    // The same code 4401 with a refused ticket is expected to give a different, non-final end in
    // the last test, so the code alone does not settle the outcome.
    standin().control("gateway/close", QJsonObject{{"code", 4401}, {"reason", "signed out by the control plane"}});
    ASSERT_TRUE(test::waitUntil([&] { return offer->done; }));
    EXPECT_EQ(failureOf(offer->error), "GatewayEnded");
    ASSERT_EQ(recorder.ends.size(), 1);
    EXPECT_TRUE(recorder.ends[0].signedOut());
    EXPECT_EQ(recorder.ends[0].message(), QStringLiteral("This stream ended because you were signed out"));
}

TEST_F(GatewayOnStandin, ThePhonesClipboardAndKeyboardSyncAreAnsweredAsScripted) {
    // With one failure scripted, the first of the two requests below is refused and the second
    // gets the text.
    standin().control("gateway/clipboard", QJsonObject{{"text", "from the phone"}, {"failures", 1}});
    test::run(connection.dial(openSession()));
    connection.requestClipboard();
    connection.requestClipboard();
    connection.setKeyboardSync();
    // Waits for three lines and then compares the whole list, so the order of the answers is
    // checked too.
    ASSERT_TRUE(test::waitUntil([&] { return recorder.events.size() >= 3; }));
    EXPECT_EQ(recorder.events,
              QStringList({"clipboardFailed The clipboard is not available", "clipboard from the phone", "keyboardSync 1"}));

    standin().control("gateway/clipboard", QJsonObject{{"keyboardSync", false}});
    connection.setKeyboardSync();
    ASSERT_TRUE(test::waitUntil([&] { return recorder.events.size() >= 4; }));
    EXPECT_EQ(recorder.events.last(), "unsupported keyboard_sync");

    // What the viewer sent, pings left out.
    QStringList sent;
    for (const QJsonValue& message : standin().control("gateway/inputs", std::nullopt).value("messages").toArray())
        sent.append(message.toObject().value("type").toString());
    // Both sync requests are listed, including the one answered as unsupported, so this checks
    // what was sent and not what was accepted.
    EXPECT_EQ(sent, QStringList({"clipboard_get", "clipboard_get", "keyboard_sync", "keyboard_sync"}));
}

TEST_F(GatewayOnStandin, ARefusedTicketAsksForAFreshSession) {
    QJsonObject forged = openSession().json();
    forged.insert("ticket", "tk_forged");
    auto offer = start(connection.negotiate(QStringLiteral("v=0")));
    test::run(connection.dial(ApiStreamSession(forged)));
    ASSERT_TRUE(test::waitUntil([&] { return offer->done; }));
    // The refusal is read from the waiting offer, which is how a caller learns that it needs a new
    // session and not that the stream is over.
    EXPECT_EQ(failureOf(offer->error), "GatewayTicketExpired");
    ASSERT_EQ(recorder.ends.size(), 1);
    EXPECT_EQ(recorder.ends[0].code, 4401);
    EXPECT_FALSE(recorder.ends[0].isFinal());
}

}  // namespace
