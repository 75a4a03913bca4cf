#include "realtime_client.h"
#include "service_test.h"

#include "support/run_task.h"

#include <QHash>
#include <QJsonDocument>
#include <QTcpSocket>

using namespace standin_test;

namespace {

class StandinRealtime : public ServiceTest {
protected:
    QUrl withToken(const QString& token) { return QUrl(standin().realtimeUrl().toString() + "?token=" + token); }
};

TEST_F(StandinRealtime, TheAuthFrameIsConfirmedAndEventsFollowInSequence) {
    const Tokens tokens = signIn();
    RealtimeClient realtime(standin().realtimeUrl());
    ASSERT_TRUE(realtime.waitOpen());
    realtime.send({{"type", "auth"}, {"token", tokens.access}});
    ASSERT_TRUE(realtime.waitForFrames(1));
    EXPECT_EQ(realtime.frames[0], (QJsonObject{{"type", "auth.ok"}}));

    // State and progress of one phone share a sequence; another phone and the account's other
    // events count their own. Sequences outlive resets, so each is read against its first event.
    struct Push {
        QJsonObject event;
        const char* sequence;
        int step;   // how far past the sequence's first event of this test
    };
    const Push pushes[] = {
        {{{"type", "device.state"}, {"device_id", "ph-1001"}, {"state", "stopping"}}, "ph-1001", 0},
        {{{"type", "device.progress"}, {"device_id", "ph-1001"}, {"step", "x"}, {"pct", 5}}, "ph-1001", 1},
        {{{"type", "device.state"}, {"device_id", "ph-1002"}, {"state", "starting"}}, "ph-1002", 0},
        {{{"type", "notification"}, {"notification_id", "n1"}, {"kind", "billing"}}, "account", 0},
        {{{"type", "billing"}, {"kind", "renewed"}}, "account", 1},
        {{{"type", "device.state"}, {"device_id", "ph-1001"}, {"state", "offline"}}, "ph-1001", 2},
    };
    for (const Push& push : pushes) standin().push(push.event);
    ASSERT_TRUE(realtime.waitForFrames(7));
    QHash<QString, int> first;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject& frame = realtime.frames[i + 1];
        EXPECT_EQ(frame["type"], pushes[i].event["type"]);
        const int seq = frame["seq"].toInt();
        EXPECT_GE(seq, 1);
        if (!first.contains(pushes[i].sequence)) first.insert(pushes[i].sequence, seq);
        EXPECT_EQ(seq, first[pushes[i].sequence] + pushes[i].step);
        EXPECT_TRUE(frame["at"].isString());
    }

    // A test may push a sequence number of its own, such as one that goes backwards.
    const int last = realtime.frames[6]["seq"].toInt();
    const QJsonObject stale =
        standin().push({{"type", "device.state"}, {"device_id", "ph-1001"}, {"state", "online"}, {"seq", last - 1}});
    EXPECT_EQ(stale["seq"].toInt(), last - 1);
    EXPECT_EQ(standin().push({{"type", "device.state"}, {"device_id", "ph-1001"}, {"state", "online"}})["seq"].toInt(),
              last + 1);
}

// A client keeps the last "seq" it saw over a reconnect, so a reset must not count again from 1.
TEST_F(StandinRealtime, SequencesGoOnAcrossAReset) {
    const QJsonObject phoneEvent{{"type", "device.state"}, {"device_id", "ph-1002"}, {"state", "starting"}};
    const QJsonObject accountEvent{{"type", "billing"}, {"kind", "renewed"}};
    RealtimeClient before(withToken(signIn().access));
    ASSERT_TRUE(before.waitOpen());
    const int phoneSeq = standin().push(phoneEvent)["seq"].toInt();
    const int accountSeq = standin().push(accountEvent, demoEmail)["seq"].toInt();

    standin().reset();
    ASSERT_TRUE(before.waitClosed());
    EXPECT_EQ(before.closeCode, 1001);

    const QString token = signIn().access;
    RealtimeClient after(withToken(token));
    ASSERT_TRUE(after.waitOpen());
    EXPECT_EQ(post("/v1/devices/ph-1002/start", {}, token).status, 200);
    EXPECT_EQ(standin().push(accountEvent, demoEmail)["seq"].toInt(), accountSeq + 1);
    ASSERT_TRUE(after.waitForFrames(2));
    EXPECT_EQ(after.frames[0]["state"].toString(), "starting");
    EXPECT_EQ(after.frames[0]["seq"].toInt(), phoneSeq + 1);
}

// A socket must authenticate soon; the bound runs on the stand-in's clock.
TEST_F(StandinRealtime, ASocketThatNeverAuthenticatesIsClosed) {
    RealtimeClient late(standin().realtimeUrl());
    RealtimeClient silent(standin().realtimeUrl());
    ASSERT_TRUE(late.waitOpen());
    ASSERT_TRUE(silent.waitOpen());

    standin().advance(std::chrono::milliseconds(9'999));
    late.send({{"type", "auth"}, {"token", signIn().access}});
    ASSERT_TRUE(late.waitForFrames(1));
    EXPECT_EQ(late.frames[0]["type"].toString(), "auth.ok");

    standin().advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(silent.waitClosed());
    EXPECT_EQ(silent.closeCode, 4401);
    EXPECT_EQ(silent.closeReason, "authentication timeout");

    standin().advance(std::chrono::minutes(1));
    standin().push({{"type", "billing"}, {"kind", "renewed"}}, demoEmail);
    ASSERT_TRUE(late.waitForFrames(2));
    EXPECT_FALSE(late.closed);
}

// A faulty handshake at the channel's path is answered, and the connection ends.
TEST_F(StandinRealtime, RefusesFaultyHandshakesOutright) {
    const QByteArray key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    const QByteArray version = "Sec-WebSocket-Version: 13\r\n";
    const QByteArray upgrade = "Upgrade: websocket\r\n";
    const QByteArray connection = "Connection: Upgrade\r\n";
    struct Case {
        const char* name;
        QByteArray request;
    };
    const Case cases[] = {
        {"upgrade without connection", "GET /v1 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + upgrade + "\r\n"},
        {"no key", "GET /v1 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + upgrade + connection + version + "\r\n"},
        {"a key that is no key", "GET /v1 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + upgrade + connection +
                                     "Sec-WebSocket-Key: short\r\n" + version + "\r\n"},
        {"no version", "GET /v1 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + upgrade + connection + key + "\r\n"},
        {"a POST", "POST /v1 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n" + upgrade + connection + key +
                       version + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpSocket socket;
        socket.connectToHost(standin().url().host(), static_cast<quint16>(standin().url().port()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(c.request);
        QByteArray received;
        EXPECT_TRUE(test::waitUntil([&] {
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }));
        received += socket.readAll();
        ASSERT_TRUE(received.startsWith("HTTP/1.1 400")) << received.toStdString();
        const QJsonObject error =
            QJsonDocument::fromJson(received.mid(received.indexOf("\r\n\r\n") + 4)).object().value("error").toObject();
        EXPECT_EQ(error.value("code").toString(), "invalid_handshake");
        EXPECT_FALSE(error.value("message").toString().isEmpty());
    }
    // The channel still opens for a sound handshake.
    RealtimeClient sound(standin().realtimeUrl());
    EXPECT_TRUE(sound.waitOpen());
}

TEST_F(StandinRealtime, ATokenInTheUrlAuthenticatesWithoutAFrame) {
    RealtimeClient realtime(withToken(signIn().access));
    ASSERT_TRUE(realtime.waitOpen());
    standin().push({{"type", "billing"}, {"kind", "renewed"}}, demoEmail);
    ASSERT_TRUE(realtime.waitForFrames(1));
    EXPECT_EQ(realtime.frames[0]["type"].toString(), "billing");
}

TEST_F(StandinRealtime, EventsReachOnlyTheirAccount) {
    RealtimeClient demo(withToken(signIn().access));
    RealtimeClient other(withToken(signIn(otherEmail).access));
    ASSERT_TRUE(demo.waitOpen());
    ASSERT_TRUE(other.waitOpen());

    EXPECT_EQ(standin().control("realtime/push", QJsonObject{{"event", QJsonObject{{"type", "device.state"},
                                                                                    {"device_id", "ph-1001"},
                                                                                    {"state", "online"}}}})
                  .value("delivered")
                  .toInt(),
              1);
    ASSERT_TRUE(demo.waitForFrames(1));
    EXPECT_EQ(standin().control("realtime/push", QJsonObject{{"event", QJsonObject{{"type", "billing"}}}})
                  .value("delivered")
                  .toInt(),
              2);
    ASSERT_TRUE(other.waitForFrames(1));
    EXPECT_EQ(other.frames[0]["type"].toString(), "billing");
}

TEST_F(StandinRealtime, RefusesSocketsItCannotAuthenticate) {
    const QString token = signIn().access;
    struct Case {
        const char* name;
        QUrl url;
        QJsonObject firstFrame;
        const char* reason;
    };
    const Case cases[] = {
        {"forged token in the url", withToken("forged"), {}, "invalid token"},
        {"forged token in the frame", standin().realtimeUrl(), {{"type", "auth"}, {"token", "forged"}}, "invalid token"},
        {"another frame first", standin().realtimeUrl(), {{"type", "hello"}, {"token", token}}, "first message"},
        {"a token that is no text", standin().realtimeUrl(), {{"type", "auth"}, {"token", 5}}, "first message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealtimeClient realtime(c.url);
        ASSERT_TRUE(realtime.waitOpen() || realtime.closed);
        if (!c.firstFrame.isEmpty()) realtime.send(c.firstFrame);
        ASSERT_TRUE(realtime.waitClosed());
        EXPECT_EQ(realtime.closeCode, 4401);
        EXPECT_TRUE(realtime.closeReason.contains(c.reason)) << realtime.closeReason.toStdString();
        EXPECT_TRUE(realtime.frames.isEmpty());
    }

    RealtimeClient elsewhere(QUrl(standin().realtimeUrl().toString().replace("/v1", "/v2")));
    EXPECT_FALSE(elsewhere.waitOpen());
}

TEST_F(StandinRealtime, ScriptedClosesReachTheClientWithCodeAndReason) {
    struct Case {
        int code;
        const char* reason;
    };
    const Case cases[] = {{4401, "revoked"}, {1013, ""}, {1001, "token expired"}};
    const QByteArray target = "/v1?token=" + signIn().access.toLatin1();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        int closed = 0;
        const auto [code, reason] = closeFrameAfter(standin().url(), target, [&] {
            closed = standin().closeRealtime(c.code, c.reason, demoEmail);
        });
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(reason, c.reason);
    }
}

TEST_F(StandinRealtime, ARevokedSessionLosesItsSocket) {
    const Tokens desktop = signIn();
    const Tokens laptop = signIn();
    RealtimeClient kept(withToken(desktop.access));
    RealtimeClient revoked(withToken(laptop.access));
    ASSERT_TRUE(kept.waitOpen());
    ASSERT_TRUE(revoked.waitOpen());

    EXPECT_EQ(call("DELETE", "/v1/account/sessions", std::nullopt, desktop.access).status, 200);
    ASSERT_TRUE(revoked.waitClosed());
    EXPECT_EQ(revoked.closeCode, 4401);
    EXPECT_TRUE(revoked.closeReason.contains("revoked"));
    EXPECT_FALSE(kept.closed);
}

}  // namespace
