#include "realtime_client.h"
#include "service_test.h"

#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace standin_test;

namespace {

// The stand-in's stream gateway, driven by a plain websocket.
class StandinGateway : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        token_ = signIn().access;
    }
    // A fresh stream session of the running seed phone.
    QJsonObject openSession() {
        const Answer answer = post("/v1/devices/ph-1001/sessions", {}, token_);
        EXPECT_EQ(answer.status, 200);
        return answer.json;
    }
    static QUrl gatewayFor(const QJsonObject& session, const QString& ticket) {
        return QUrl(session.value("gateway_url").toString() + "/v1/connect?ticket=" + ticket);
    }
    static QUrl gatewayFor(const QJsonObject& session) { return gatewayFor(session, session.value("ticket").toString()); }

    QString token_;
};

TEST_F(StandinGateway, TheSessionPointsAtTheGatewayAndItAnswersPings) {
    const QJsonObject session = openSession();
    EXPECT_EQ(session.value("gateway_url").toString(), QStringLiteral("ws://127.0.0.1:%1").arg(standin().url().port()));

    RealtimeClient gateway(gatewayFor(session));
    ASSERT_TRUE(gateway.waitOpen());
    // Epoch microseconds travel back exactly, beyond what 32 bits or a float would keep.
    const qint64 t = 1'740'830'400'123'457;
    gateway.send({{"type", "ping"}, {"payload", QJsonObject{{"t", t}}}});
    gateway.send({{"type", "offer"}, {"payload", QJsonObject{{"sdp", "v=0"}}}});
    gateway.send({{"type", "ping"}, {"payload", QJsonObject{{"t", 7}}}});
    ASSERT_TRUE(gateway.waitForFrames(2));
    EXPECT_EQ(gateway.frames[0]["type"].toString(), "pong");
    EXPECT_EQ(gateway.frames[0]["payload"].toObject()["t"].toInteger(), t);
    EXPECT_EQ(gateway.frames[1]["payload"].toObject()["t"].toInteger(), 7);
    EXPECT_FALSE(gateway.closed);
}

TEST_F(StandinGateway, RefusesTicketsThatAreNotCurrent) {
    const QJsonObject session = openSession();
    const QString first = session.value("ticket").toString();
    const Answer reissued = post("/v1/sessions/" + session.value("session_id").toString() + "/ticket", {}, token_);
    ASSERT_EQ(reissued.status, 200);

    struct Case { const char* name; QUrl url; };
    const Case cases[] = {
        {"a forged ticket", gatewayFor(session, "tk_forged")},
        {"a replaced ticket", gatewayFor(session, first)},
        {"no ticket", QUrl(session.value("gateway_url").toString() + "/v1/connect")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RealtimeClient gateway(c.url);
        ASSERT_TRUE(gateway.waitClosed());
        EXPECT_EQ(gateway.closeCode, 4401);
        EXPECT_EQ(gateway.closeReason, QStringLiteral("ticket refused"));
    }

    RealtimeClient current(gatewayFor(reissued.json));
    ASSERT_TRUE(current.waitOpen());

    // A ticket runs out with the stand-in's clock.
    standin().advance(std::chrono::seconds(61));
    RealtimeClient expired(gatewayFor(reissued.json));
    ASSERT_TRUE(expired.waitClosed());
    EXPECT_EQ(expired.closeCode, 4401);

    // A plain request to the gateway's path is a missing route like any other.
    EXPECT_EQ(get("/v1/connect").errorCode(), "unknown");
}

TEST_F(StandinGateway, TestsScriptPingsMessagesAndCloses) {
    const QJsonObject session = openSession();
    RealtimeClient gateway(gatewayFor(session));
    ASSERT_TRUE(gateway.waitOpen());

    // A protocol-level ping comes back only after the stand-in read every frame sent before it.
    const auto roundTrip = [&] {
        bool answered = false;
        const auto link = QObject::connect(&gateway.socket, &QWebSocket::pong, [&] { answered = true; });
        gateway.socket.ping();
        EXPECT_TRUE(test::waitUntil([&] { return answered; }));
        QObject::disconnect(link);
    };
    EXPECT_EQ(standin().control("gateway/pings", QJsonObject{{"answer", false}}).value("answer"), false);
    gateway.send({{"type", "ping"}, {"payload", QJsonObject{{"t", 1}}}});
    roundTrip();
    standin().control("gateway/pings", QJsonObject{{"answer", true}});
    gateway.send({{"type", "ping"}, {"payload", QJsonObject{{"t", 2}}}});
    ASSERT_TRUE(gateway.waitForFrames(1));
    EXPECT_EQ(gateway.frames[0], (QJsonObject{{"type", "pong"}, {"payload", QJsonObject{{"t", 2}}}}));

    const QJsonObject message{{"type", "viewers"}, {"payload", QJsonObject{{"count", 2}}}};
    EXPECT_EQ(standin().control("gateway/send", QJsonObject{{"message", message}}).value("delivered").toInt(), 1);
    EXPECT_EQ(standin().control("gateway/send", QJsonObject{{"raw", "not json"}, {"session", session["session_id"]}})
                  .value("delivered")
                  .toInt(),
              1);
    EXPECT_EQ(standin().control("gateway/send", QJsonObject{{"message", message}, {"session", "ss_other"}})
                  .value("delivered")
                  .toInt(),
              0);
    ASSERT_TRUE(gateway.waitForFrames(3));
    EXPECT_EQ(gateway.frames[1], message);
    EXPECT_TRUE(gateway.frames[2].isEmpty());   // "not json" decodes to nothing

    EXPECT_EQ(standin().control("gateway/close", QJsonObject{{"code", 4409}, {"reason", "replaced"}}).value("closed").toInt(), 1);
    ASSERT_TRUE(gateway.waitClosed());
    EXPECT_EQ(gateway.closeCode, 4409);
    EXPECT_EQ(gateway.closeReason, QStringLiteral("replaced"));

    // Codes that Qt's own socket would misread arrive as sent.
    const QByteArray target = "/v1/connect?ticket=" + session.value("ticket").toString().toLatin1();
    const auto [code, reason] = closeFrameAfter(standin().url(), target, [&] {
        standin().control("gateway/close", QJsonObject{{"code", 1013}, {"reason", "try later"}});
    });
    EXPECT_EQ(code, 1013);
    EXPECT_EQ(reason, QStringLiteral("try later"));
}

TEST_F(StandinGateway, ListsTheSocketsItAdmittedAndWhetherEachIsStillOpen) {
    const QJsonObject session = openSession();
    const auto listed = [&] { return standin().control("gateway/connections", std::nullopt).value("connections").toArray(); };
    const QJsonObject open{{"session", session.value("session_id")}, {"open", true}};
    const QJsonObject closed{{"session", session.value("session_id")}, {"open", false}};

    RealtimeClient refused(gatewayFor(session, "tk_forged"));
    ASSERT_TRUE(refused.waitClosed());
    RealtimeClient first(gatewayFor(session));
    ASSERT_TRUE(first.waitOpen());
    RealtimeClient second(gatewayFor(session));
    ASSERT_TRUE(second.waitOpen());
    EXPECT_EQ(listed(), (QJsonArray{open, open}));

    // The viewer's side closes, or its connection just drops: either way it is closed.
    first.socket.close();
    EXPECT_TRUE(test::waitUntil([&] { return listed() == QJsonArray({closed, open}); })) << QJsonDocument(listed()).toJson().constData();
    second.socket.abort();
    EXPECT_TRUE(test::waitUntil([&] { return listed() == QJsonArray({closed, closed}); })) << QJsonDocument(listed()).toJson().constData();

    // A reset starts the list afresh; its own closes leave it alone.
    RealtimeClient third(gatewayFor(session));
    ASSERT_TRUE(third.waitOpen());
    standin().reset();
    ASSERT_TRUE(third.waitClosed());
    EXPECT_EQ(listed(), QJsonArray());
}

TEST_F(StandinGateway, ControlCallsCheckTheirInput) {
    struct Case { const char* route; QJsonObject body; };
    const Case cases[] = {
        {"gateway/pings", {{"answer", "no"}}},
        {"gateway/send", {{"message", "text"}}},
        {"gateway/send", {}},
        {"gateway/close", {{"code", 999}}},
        {"gateway/close", {{"code", 4000.5}}},
        {"gateway/close", {{"reason", "no code"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        const Answer answer = post(QStringLiteral("/__standin/") + c.route, c.body);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(answer.errorCode(), "invalid_request");
    }
}

TEST_F(StandinGateway, AResetClosesTheGatewayAndAnswersPingsAgain) {
    RealtimeClient gateway(gatewayFor(openSession()));
    ASSERT_TRUE(gateway.waitOpen());
    standin().control("gateway/pings", QJsonObject{{"answer", false}});
    standin().reset();
    ASSERT_TRUE(gateway.waitClosed());
    EXPECT_EQ(gateway.closeCode, 1001);

    token_ = signIn().access;
    RealtimeClient fresh(gatewayFor(openSession()));
    ASSERT_TRUE(fresh.waitOpen());
    fresh.send({{"type", "ping"}, {"payload", QJsonObject{{"t", 3}}}});
    ASSERT_TRUE(fresh.waitForFrames(1));
    EXPECT_EQ(fresh.frames[0]["type"].toString(), "pong");
}

}  // namespace
