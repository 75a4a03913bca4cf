#include "fake_gateway.h"
#include "gateway_recorder.h"
#include "task_outcome.h"

#include "api/api_config.h"
#include "stream/app_socket.h"
#include "stream/gateway_connection.h"
#include "support/run_task.h"
#include "support/silent_server.h"
#include "support/test_clock.h"

#include <QJsonArray>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace stream_test;

namespace {

class GatewayLink : public testing::Test {
protected:
    // A dead or handed-over link's socket is closed on the clock, up to ten seconds later: let
    // every close finish, so that nothing of a test outlives it.
    void TearDown() override {
        test::run(connection->dispose());
        clock.advance(GatewayConnection::closeDelay);
        EXPECT_TRUE(test::waitUntil([&] {
            for (int i = 0; i < gateway.peerCount(); ++i) {
                if (!gateway.peer(i).closed) return false;
            }
            return true;
        }));
    }
    void dial(int peer = 0) {
        test::run(connection->dial(gateway.session()));
        ASSERT_TRUE(gateway.waitForPeers(peer + 1));
    }
    // Returns once every frame the gateway sent before it was handled by the connection.
    void sync(int peer = 0) {
        const QString mark = QStringLiteral("clipboard sync-%1").arg(++marks_);
        gateway.send({{"type", "clipboard"}, {"payload", QJsonObject{{"text", mark.mid(10)}}}}, peer);
        ASSERT_TRUE(test::waitUntil([&] { return recorder->events.contains(mark); }));
        recorder->events.removeAll(mark);
    }
    qint64 nowUs() const { return clock.nowMs() * 1000; }

    TestClock clock;
    FakeGateway gateway;
    std::unique_ptr<GatewayConnection> connection = std::make_unique<GatewayConnection>(clock);
    std::unique_ptr<GatewayRecorder> recorder = std::make_unique<GatewayRecorder>(*connection);

private:
    int marks_ = 0;
};

TEST_F(GatewayLink, WhatIsSentBeforeDialGoesOutOffersFirstThenIceThenTheRest) {
    auto first = start(connection->negotiate(QStringLiteral("offer-1")));
    for (int i = 0; i < 3; ++i) connection->sendIce({{"candidate", QStringLiteral("c%1").arg(i)}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}});
    connection->requestClipboard();
    auto second = start(connection->negotiate(QStringLiteral("offer-2")));
    connection->checkAlive();   // no socket yet: no ping, and nothing queued for later

    dial();
    ASSERT_TRUE(gateway.waitForFrames(6));
    EXPECT_EQ(gateway.types(0, true), (QStringList{"offer", "offer", "ice", "ice", "ice", "clipboard_get"}));
    const auto& frames = gateway.peer().frames;
    EXPECT_EQ(frames[0]["payload"].toObject()["sdp"].toString(), "offer-1");
    EXPECT_EQ(frames[1]["payload"].toObject()["sdp"].toString(), "offer-2");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frames[2 + i]["payload"].toObject()["candidate"].toString(), QStringLiteral("c%1").arg(i));
    EXPECT_EQ(frames[5]["payload"].toObject(), QJsonObject());

    // Both offers were made before any answer: both callers get the one answer.
    gateway.send({{"type", "answer"}, {"payload", QJsonObject{{"sdp", "answer-sdp"}, {"capabilities", QJsonArray{"multi_touch"}}}}});
    ASSERT_TRUE(test::waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(first->value, QStringLiteral("answer-sdp"));
    EXPECT_EQ(second->value, QStringLiteral("answer-sdp"));
    EXPECT_TRUE(connection->multiTouch());
    EXPECT_FALSE(connection->canSetRotation());

    // A later offer waits for a later answer.
    auto third = start(connection->negotiate(QStringLiteral("offer-3")));
    ASSERT_TRUE(gateway.waitForFrames(7));
    EXPECT_FALSE(third->done);
    gateway.send({{"type", "answer"}, {"payload", QJsonObject{{"capabilities", QJsonArray{"set_rotation"}}}}});
    ASSERT_TRUE(test::waitUntil([&] { return third->done; }));
    EXPECT_EQ(third->value, QString());
    EXPECT_FALSE(connection->multiTouch());
    EXPECT_TRUE(connection->canSetRotation());
}

TEST_F(GatewayLink, TheTicketIsJoinedIntoTheAddressAsItIs) {
    const QString ticket = QStringLiteral("tk_a%2Fb+c=~d");
    test::run(connection->dial(gateway.session(ticket)));
    ASSERT_TRUE(gateway.waitForPeers(1));
    EXPECT_EQ(gateway.peer().target, QStringLiteral("/v1/connect?ticket=") + ticket);
    EXPECT_TRUE(connection->isOpen());
    EXPECT_EQ(connection->session()->ticket(), ticket);
}

TEST_F(GatewayLink, ALoopbackGatewayIsDialledOnTheServicesHost) {
    ApiConfig::setBaseUrlOverride(QStringLiteral("https://api.orvane.example/"));
    QString dialled;
    connection->connector = [&](QString url) -> QCoro::Task<std::unique_ptr<AppSocket>> {
        dialled = url;
        throw AppSocketError(-1, QStringLiteral("not dialled in this test"));
        co_return std::unique_ptr<AppSocket>();
    };
    const ApiStreamSession session(QJsonObject{{"session_id", "ss-1"}, {"ticket", "t"}, {"gateway_url", "ws://127.0.0.1:9000/gw"}});
    EXPECT_THROW(test::run(connection->dial(session)), AppSocketError);
    ApiConfig::setBaseUrlOverride({});
    EXPECT_EQ(dialled, QStringLiteral("ws://api.orvane.example:9000/gw/v1/connect?ticket=t"));
}

TEST_F(GatewayLink, PingsEverySecondWithEpochMicrosecondsAndGradesTheirPongs) {
    dial();
    clock.advance(GatewayConnection::heartbeatPeriod);
    ASSERT_TRUE(gateway.waitForFrames(1));
    const QJsonObject ping = gateway.peer().frames[0];
    EXPECT_EQ(ping["type"].toString(), "ping");
    // Epoch microseconds are far beyond 32 bits; they must come back whole.
    EXPECT_EQ(ping["payload"].toObject()["t"].toInteger(), nowUs());
    clock.advance(GatewayConnection::heartbeatPeriod);
    ASSERT_TRUE(gateway.waitForFrames(2));
    EXPECT_EQ(gateway.peer().frames[1]["payload"].toObject()["t"].toInteger(), nowUs());

    struct Case { const char* name; QJsonObject frame; const char* expected; };
    const Case cases[] = {
        {"t in the payload", {{"type", "pong"}, {"payload", QJsonObject{{"t", nowUs() - 20'000}}}}, "quality 20 excellent"},
        {"t at the top level", {{"type", "pong"}, {"t", nowUs() - 75'400}}, "quality 75 good"},
        {"a real t", {{"type", "pong"}, {"payload", QJsonObject{{"t", double(nowUs() - 150'000) + 0.5}}}}, "quality 150 fair"},
        {"a slow one", {{"type", "pong"}, {"payload", QJsonObject{{"t", nowUs() - 250'000}}}}, "quality 250 poor"},
        {"t zero", {{"type", "pong"}, {"payload", QJsonObject{{"t", 0}}}}, nullptr},
        {"no t", {{"type", "pong"}}, nullptr},
        {"t as text", {{"type", "pong"}, {"payload", QJsonObject{{"t", QString::number(nowUs())}}}}, nullptr},
        {"t as text at the top", {{"type", "pong"}, {"t", "5"}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->events.clear();
        gateway.send(c.frame);
        sync();
        EXPECT_EQ(recorder->events, c.expected ? QStringList{QString::fromUtf8(c.expected)} : QStringList{});
    }
}

TEST_F(GatewayLink, FiveSecondsOfSilenceEndTheLinkOnceAndCloseItTenSecondsLater) {
    dial();
    clock.advance(GatewayConnection::silenceLimit - 1ms);
    EXPECT_TRUE(recorder->ends.isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(recorder->ends.size(), 1);
    const GatewayEnd end = recorder->ends[0];
    EXPECT_TRUE(end.silent);
    EXPECT_EQ(end.code, std::nullopt);
    EXPECT_EQ(end.reason, QString());
    EXPECT_FALSE(end.isFinal());
    EXPECT_FALSE(connection->isOpen());

    // The dead socket stays open ten seconds, then closes with 4000; its close publishes nothing.
    clock.advance(GatewayConnection::closeDelay - 1ms);
    test::drainEvents();
    EXPECT_FALSE(gateway.peer().closed);
    clock.advance(1ms);
    ASSERT_TRUE(gateway.waitClosed());
    EXPECT_EQ(gateway.peer().closeCode, 4000);
    EXPECT_EQ(gateway.peer().closeReason, QStringLiteral("keepalive timeout"));
    const qsizetype pings = gateway.types(0, true).count(QStringLiteral("ping"));
    EXPECT_EQ(pings, GatewayConnection::silenceLimit / GatewayConnection::heartbeatPeriod - 1);   // the last tick met the end
    clock.advance(GatewayConnection::closeDelay);
    test::drainEvents();
    EXPECT_EQ(recorder->ends.size(), 1);
    EXPECT_EQ(gateway.types(0, true).count(QStringLiteral("ping")), pings);   // the heartbeat stopped with the end
}

TEST_F(GatewayLink, AnyFrameKeepsTheLinkAlive) {
    gateway.answerPings = true;
    dial();
    for (int second = 1; second <= 12; ++second) {
        clock.advance(GatewayConnection::heartbeatPeriod);
        ASSERT_TRUE(test::waitUntil([&] { return recorder->events.size() >= second; }));
    }
    EXPECT_TRUE(recorder->ends.isEmpty());

    // Binary frames carry nothing but still count as life. A protocol-level ping (which the
    // connection never sees) shows when the client has read everything before it.
    gateway.answerPings = false;
    const qsizetype seen = recorder->events.size();
    clock.advance(GatewayConnection::silenceLimit - 1s);
    gateway.sendBinary("\x01\x02");
    ASSERT_TRUE(gateway.roundTrip());
    clock.advance(GatewayConnection::silenceLimit - 1ms);
    EXPECT_TRUE(recorder->ends.isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(recorder->ends.size(), 1);
    EXPECT_TRUE(recorder->ends[0].silent);
    EXPECT_EQ(recorder->events.size(), seen + 1);   // the end, and nothing for the binary frame
}

TEST_F(GatewayLink, ALateHeartbeatTickGivesTheGatewayFreshFiveSeconds) {
    dial();
    const QDateTime dialled = clock.now();
    // The computer slept: the next tick comes 10 s after the previous one, past the watchdog's time.
    clock.setNow(dialled.addSecs(10));
    clock.advance(0ms);
    EXPECT_TRUE(recorder->ends.isEmpty());
    ASSERT_TRUE(gateway.waitForFrames(1));
    EXPECT_EQ(gateway.peer().frames[0]["payload"].toObject()["t"].toInteger(), nowUs());

    clock.advance(GatewayConnection::silenceLimit - 1ms);
    EXPECT_TRUE(recorder->ends.isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(recorder->ends.size(), 1);
    EXPECT_TRUE(recorder->ends[0].silent);
}

TEST_F(GatewayLink, CheckAlivePingsAtOnceAndAllowsThreeSeconds) {
    dial();
    clock.advance(std::chrono::milliseconds(GatewayConnection::heartbeatPeriod) * 3 / 2);   // one heartbeat went
    ASSERT_TRUE(gateway.waitForFrames(1));
    connection->checkAlive();
    ASSERT_TRUE(gateway.waitForFrames(2));
    EXPECT_EQ(gateway.peer().frames[1]["payload"].toObject()["t"].toInteger(), nowUs());
    clock.advance(GatewayConnection::resumeSilenceLimit - 1ms);
    EXPECT_TRUE(recorder->ends.isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(recorder->ends.size(), 1);
    EXPECT_TRUE(recorder->ends[0].silent);
}

TEST_F(GatewayLink, TheGatewaysCloseDecidesHowAWaitingOfferFails) {
    struct Case {
        const char* name;
        int code;   // 0: the connection drops without a close frame
        const char* reason;
        const char* failure;
        bool final;
        const char* message;
    };
    const Case cases[] = {
        {"signed out", 4401, "Revoked by the CONTROL PLANE", "GatewayEnded", true, "This stream ended because you were signed out"},
        {"ticket refused", 4401, "ticket expired", "GatewayTicketExpired", false, "The stream closed"},
        {"too much", 1008, "rate", "GatewayEnded", false, "The connection was sending too much. Try again"},
        {"replaced", 4409, "", "GatewayEnded", true, "This phone was opened on another device"},
        {"in use", 4429, "busy", "GatewayEnded", true, "Someone else is watching this phone right now"},
        {"going away", 1001, "restart", "state: gateway connection closed", false, "The stream closed"},
        {"dropped", 0, "", "state: gateway connection closed", false, "The stream closed"},
    };
    int peer = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connection = std::make_unique<GatewayConnection>(clock);
        recorder = std::make_unique<GatewayRecorder>(*connection);
        auto offer = start(connection->negotiate(QStringLiteral("offer")));
        dial(peer);
        ASSERT_TRUE(gateway.waitForFrames(1, peer));
        if (c.code) gateway.close(c.code, QString::fromUtf8(c.reason), peer);
        else gateway.abort(peer);
        ASSERT_TRUE(test::waitUntil([&] { return offer->done; }));
        EXPECT_EQ(failureOf(offer->error), c.failure);
        ASSERT_EQ(recorder->ends.size(), 1);
        const GatewayEnd end = recorder->ends[0];
        EXPECT_EQ(end.code, c.code ? std::optional<int>(c.code) : std::nullopt);
        EXPECT_EQ(end.reason, QString::fromUtf8(c.reason));
        EXPECT_FALSE(end.silent);
        EXPECT_EQ(end.isFinal(), c.final);
        EXPECT_EQ(end.message(), QString::fromUtf8(c.message));
        EXPECT_FALSE(connection->isOpen());
        ++peer;
    }
}

TEST_F(GatewayLink, AnInUseErrorEndsTheLinkAtOnceAndAgainOnClose) {
    auto offer = start(connection->negotiate(QStringLiteral("offer")));
    dial();
    gateway.send({{"type", "error"}, {"payload", QJsonObject{{"code", "device_in_use"}, {"message", "  someone else has it open"}}}});
    ASSERT_TRUE(test::waitUntil([&] { return !recorder->ends.isEmpty(); }));
    const GatewayEnd announced = recorder->ends[0];
    EXPECT_EQ(announced.code, std::nullopt);
    EXPECT_EQ(announced.reason, QString());
    EXPECT_TRUE(announced.isFinal());
    EXPECT_EQ(announced.message(), QStringLiteral("Someone else has it open"));
    EXPECT_EQ(connection->lastErrorCode(), QStringLiteral("device_in_use"));
    EXPECT_TRUE(connection->isOpen());
    EXPECT_FALSE(offer->done);

    gateway.close(1000, QString());
    ASSERT_TRUE(test::waitUntil([&] { return recorder->ends.size() == 2; }));
    const GatewayEnd closed = recorder->ends[1];
    EXPECT_EQ(closed.code, 1000);
    EXPECT_EQ(closed.errorCode, QStringLiteral("device_in_use"));
    EXPECT_TRUE(closed.isFinal());
    EXPECT_EQ(closed.message(), QStringLiteral("Someone else has it open"));
    ASSERT_TRUE(test::waitUntil([&] { return offer->done; }));
    EXPECT_EQ(failureOf(offer->error), "GatewayEnded");
}

TEST_F(GatewayLink, ASessionReplacedErrorIsFinalAndOtherErrorsOnlyReachTheEnd) {
    dial();
    gateway.send({{"type", "error"}, {"payload", QJsonObject{{"code", "internal"}, {"message", "boom"}}}});
    sync();
    EXPECT_TRUE(recorder->ends.isEmpty());
    EXPECT_EQ(connection->lastErrorMessage(), QStringLiteral("boom"));
    gateway.send({{"type", "error"}, {"payload", QJsonObject{{"code", "session_replaced"}}}});
    ASSERT_TRUE(test::waitUntil([&] { return !recorder->ends.isEmpty(); }));
    EXPECT_TRUE(recorder->ends[0].replaced());
    EXPECT_EQ(recorder->ends[0].errorMessage, std::nullopt);

    // The last error survives until the end of the link and into its GatewayEnd.
    gateway.send({{"type", "error"}, {"payload", QJsonObject{{"code", "internal"}, {"message", "boom"}}}});
    sync();
    gateway.close(4000, QStringLiteral("bye"));
    ASSERT_TRUE(test::waitUntil([&] { return recorder->ends.size() == 2; }));
    EXPECT_EQ(recorder->ends[1].errorCode, QStringLiteral("internal"));
    EXPECT_EQ(recorder->ends[1].errorMessage, QStringLiteral("boom"));
    EXPECT_FALSE(recorder->ends[1].isFinal());
}

TEST_F(GatewayLink, DisposeWithHandOverLeavesTheSocketOpenTenSeconds) {
    dial();
    const QString reason = QStringLiteral("reconnecting: ") + QString(200, QLatin1Char('x'));
    test::run(connection->dispose(reason, true));
    EXPECT_FALSE(connection->isOpen());

    // Frames on the handed-over socket, the watchdog and the close publish nothing.
    gateway.send({{"type", "viewers"}, {"payload", QJsonObject{{"count", 3}}}});
    gateway.send({{"type", "error"}, {"payload", QJsonObject{{"code", "device_in_use"}}}});
    ASSERT_TRUE(gateway.roundTrip());
    EXPECT_TRUE(recorder->events.isEmpty());
    clock.advance(GatewayConnection::closeDelay - 1ms);
    test::drainEvents();
    EXPECT_FALSE(gateway.peer().closed);
    clock.advance(1ms);
    ASSERT_TRUE(gateway.waitClosed());
    EXPECT_EQ(gateway.peer().closeCode, 4000);
    EXPECT_EQ(gateway.peer().closeReason, reason.left(GatewayConnection::closeReasonLimit));
    EXPECT_TRUE(recorder->events.isEmpty());
    EXPECT_EQ(gateway.types(), QStringList());
}

TEST_F(GatewayLink, DisposeClosesWithNormalClosureAndFailsAWaitingOffer) {
    dial();
    auto offer = start(connection->negotiate(QStringLiteral("offer")));
    ASSERT_TRUE(gateway.waitForFrames(1));
    test::run(connection->dispose());
    ASSERT_TRUE(test::waitUntil([&] { return offer->done; }));
    EXPECT_EQ(failureOf(offer->error), "state: gateway disposed");
    ASSERT_TRUE(gateway.waitClosed());
    EXPECT_EQ(gateway.peer().closeCode, 1000);
    EXPECT_EQ(gateway.peer().closeReason, QStringLiteral("viewer closed"));

    // Nothing after dispose: no sends, no watchdog, no end.
    connection->requestClipboard();
    connection->checkAlive();
    clock.advance(30s);
    test::drainEvents();
    EXPECT_TRUE(recorder->events.isEmpty());
    EXPECT_EQ(gateway.types(0, true), QStringList{"offer"});
    // An offer after the end fails at once instead of waiting for an answer that cannot come.
    auto late = start(connection->negotiate(QStringLiteral("late")));
    EXPECT_TRUE(late->done);
    EXPECT_EQ(failureOf(late->error), "state: gateway disposed");
}

TEST_F(GatewayLink, ADisposedLinkNeverDialsAgain) {
    dial();
    test::run(connection->dispose());
    ASSERT_TRUE(gateway.waitClosed());
    EXPECT_THROW(test::run(connection->dial(gateway.session())), GatewayStateError);
    test::drainEvents();
    EXPECT_EQ(gateway.peerCount(), 1);
}

// A gateway that never answers the upgrade keeps a dial in flight for as long as the client
// waits: a dispose, or the connection going without one, abandons it, and its socket closes.
TEST_F(GatewayLink, ADialInFlightIsAbandonedByADisposeOrTheConnectionGoing) {
    for (const bool disposed : {true, false}) {
        SCOPED_TRACE(disposed ? "disposed" : "destroyed");
        test::SilentServer silent;
        auto link = std::make_unique<GatewayConnection>(clock);
        const ApiStreamSession session(QJsonObject{{"session_id", "ss-1"}, {"ticket", "t"}, {"gateway_url", silent.url({})}});
        auto dialling = start(link->dial(session));
        ASSERT_TRUE(test::waitUntil([&] { return silent.accepted() == 1; }));
        ASSERT_FALSE(dialling->done);
        if (disposed) test::run(link->dispose());
        link.reset();
        EXPECT_TRUE(test::waitUntil([&] { return dialling->done && silent.open() == 0; }));
        EXPECT_EQ(failureOf(dialling->error), "state: gateway disposed");
    }
}

TEST_F(GatewayLink, ADialThatCannotOpenKeepsTheQueueForTheNext) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 deadPort = closed.serverPort();
    closed.close();

    auto offer = start(connection->negotiate(QStringLiteral("offer")));
    connection->sendIce({{"candidate", "c"}});
    const QString ticket = QStringLiteral("tk-secret-123");
    const ApiStreamSession dead(QJsonObject{{"session_id", "ss-1"}, {"ticket", ticket}, {"gateway_url", QStringLiteral("ws://127.0.0.1:%1").arg(deadPort)}});
    auto failed = start(connection->dial(dead));
    ASSERT_TRUE(test::waitUntil([&] { return failed->done; }));
    EXPECT_EQ(failureOf(failed->error), "socket");
    try {
        std::rethrow_exception(failed->error);
    } catch (const AppSocketError& error) {
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains(ticket)) << error.what();
    }
    EXPECT_FALSE(connection->isOpen());
    EXPECT_FALSE(offer->done);
    clock.advance(GatewayConnection::silenceLimit * 2);   // no heartbeat runs, nor declares the link dead
    EXPECT_TRUE(recorder->events.isEmpty());

    dial();
    ASSERT_TRUE(gateway.waitForFrames(2));
    EXPECT_EQ(gateway.types(), (QStringList{"offer", "ice"}));
}

TEST_F(GatewayLink, ASecondDialClosesTheFirstSocketAndStartsWithoutAQueue) {
    dial();
    auto offer = start(connection->negotiate(QStringLiteral("offer")));
    ASSERT_TRUE(gateway.waitForFrames(1));
    gateway.send({{"type", "error"}, {"payload", QJsonObject{{"code", "internal"}}}});
    sync();

    test::run(connection->dial(gateway.session(QStringLiteral("tk-2"))));
    ASSERT_TRUE(gateway.waitForPeers(2));
    EXPECT_TRUE(offer->done);
    EXPECT_EQ(failureOf(offer->error), "state: gateway connection replaced");
    ASSERT_TRUE(gateway.waitClosed(0));
    EXPECT_EQ(connection->lastErrorCode(), std::nullopt);
    EXPECT_TRUE(recorder->ends.isEmpty());   // the replaced socket's close is not an end

    connection->setKeyboardSync();
    ASSERT_TRUE(gateway.waitForFrames(1, 1));
    EXPECT_EQ(gateway.types(1), QStringList{"keyboard_sync"});

    // Once the link ended, sends are lost rather than queued.
    gateway.close(1000, QString(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return !recorder->ends.isEmpty(); }));
    connection->requestClipboard();
    EXPECT_FALSE(connection->isOpen());
    auto late = start(connection->negotiate(QStringLiteral("late")));
    EXPECT_TRUE(late->done);
    EXPECT_EQ(failureOf(late->error), "state: gateway connection closed");
}

TEST_F(GatewayLink, SendersWriteTheirMessages) {
    dial();
    struct Case { std::function<void()> send; const char* expected; };
    const Case cases[] = {
        {[&] { connection->setPlayoutDelay(); }, R"({"payload":{"max_ms":0,"min_ms":0},"type":"playout_delay"})"},
        {[&] { connection->setKeyboardInset(0.123456); }, R"({"payload":{"fraction":0.1235},"type":"keyboard_inset"})"},
        {[&] { connection->setKeyboardInset(1); }, R"({"payload":{"fraction":1},"type":"keyboard_inset"})"},
        {[&] { connection->setKeyboardSync(); }, R"({"payload":{"enabled":true},"type":"keyboard_sync"})"},
        {[&] { connection->dismissIme(); }, R"({"payload":{},"type":"ime_dismiss"})"},
        {[&] { connection->requestClipboard(); }, R"({"payload":{},"type":"clipboard_get"})"},
        {[&] { connection->sendMicState(QStringLiteral("live")); }, R"({"payload":{"state":"live"},"type":"mic_state"})"},
        {[&] { connection->sendMicState(QStringLiteral("denied"), QStringLiteral("declined")); },
         R"({"payload":{"reason":"declined","state":"denied"},"type":"mic_state"})"},
        {[&] { connection->sendCameraState(QStringLiteral("unavailable"), QStringLiteral("no_camera")); },
         R"({"payload":{"reason":"no_camera","state":"unavailable"},"type":"camera_state"})"},
        {[&] { connection->sendClientStats({{"t", 1}, {"rtt_ms", QJsonValue::Null}, {"path", "direct"}}); },
         R"({"payload":{"path":"direct","rtt_ms":null,"t":1},"type":"client_stats"})"},
        {[&] { connection->sendIce({{"candidate", "candidate:1"}, {"sdpMid", QJsonValue::Null}, {"sdpMLineIndex", QJsonValue::Null}}); },
         R"({"payload":{"candidate":"candidate:1","sdpMLineIndex":null,"sdpMid":null},"type":"ice"})"},
    };
    int sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        c.send();
        ASSERT_TRUE(gateway.waitForFrames(++sent));
        EXPECT_EQ(QJsonDocument(gateway.peer().frames.last()).toJson(QJsonDocument::Compact), QByteArray(c.expected));
    }
}

}  // namespace
