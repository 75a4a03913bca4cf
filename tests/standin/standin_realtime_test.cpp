#include "realtime_client.h"
#include "service_test.h"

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
    // events count their own.
    const QJsonObject pushes[] = {
        {{"type", "device.state"}, {"device_id", "ph-1001"}, {"state", "stopping"}},
        {{"type", "device.progress"}, {"device_id", "ph-1001"}, {"step", "x"}, {"pct", 5}},
        {{"type", "device.state"}, {"device_id", "ph-1002"}, {"state", "starting"}},
        {{"type", "notification"}, {"notification_id", "n1"}, {"kind", "billing"}},
        {{"type", "billing"}, {"kind", "renewed"}},
        {{"type", "device.state"}, {"device_id", "ph-1001"}, {"state", "offline"}},
    };
    const int expected[] = {1, 2, 1, 1, 2, 3};
    for (const QJsonObject& push : pushes) standin().push(push);
    ASSERT_TRUE(realtime.waitForFrames(7));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject& frame = realtime.frames[i + 1];
        EXPECT_EQ(frame["type"], pushes[i]["type"]);
        EXPECT_EQ(frame["seq"].toInt(), expected[i]);
        EXPECT_TRUE(frame["at"].isString());
    }

    // A test may push a sequence number of its own, such as one that goes backwards.
    const QJsonObject stale = standin().push({{"type", "device.state"}, {"device_id", "ph-1001"}, {"state", "online"}, {"seq", 2}});
    EXPECT_EQ(stale["seq"].toInt(), 2);
    EXPECT_EQ(standin().push({{"type", "device.state"}, {"device_id", "ph-1001"}, {"state", "online"}})["seq"].toInt(), 4);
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
