#include "realtime_client.h"
#include "service_test.h"

#include "support/run_task.h"

#include <QJsonArray>

using namespace standin_test;
using namespace std::chrono_literals;

namespace {

class StandinRealtimeFrames : public ServiceTest {
protected:
    QUrl withToken(const QString& token) { return QUrl(standin().realtimeUrl().toString() + "?token=" + token); }
};

TEST_F(StandinRealtimeFrames, OnlinePhonesReportMetricsEveryFiveSecondsWithFrameRatesWhileStreamed) {
    const Tokens tokens = signIn();
    RealtimeClient realtime(withToken(tokens.access));
    ASSERT_TRUE(realtime.waitOpen());

    standin().advance(4999ms);
    standin().advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return !realtime.metrics.isEmpty(); }));
    const QJsonObject first = realtime.metrics.first();
    EXPECT_EQ(first["device_id"].toString(), "ph-1001");   // the demo's one online phone
    EXPECT_TRUE(first["cpu"].isDouble());
    EXPECT_TRUE(first["mem_gb"].isDouble());
    EXPECT_TRUE(first["storage_bytes"].isDouble());
    EXPECT_FALSE(first.contains("fps_produced"));
    EXPECT_FALSE(first.contains("fps_target"));

    ASSERT_EQ(post("/v1/devices/ph-1001/sessions", {}, tokens.access).status, 200);
    standin().advance(5s);
    ASSERT_TRUE(test::waitUntil([&] { return realtime.metrics.size() >= 2; }));
    EXPECT_EQ(realtime.metrics.size(), 2);
    EXPECT_GT(realtime.metrics[1]["fps_produced"].toDouble(), 0);
    EXPECT_GT(realtime.metrics[1]["fps_target"].toDouble(), 0);
    EXPECT_TRUE(realtime.frames.isEmpty());
}

TEST_F(StandinRealtimeFrames, RawFramesGoOutAsTheyAreAndStickyOnesAfterEachAuthOk) {
    const Tokens tokens = signIn();
    RealtimeClient now(withToken(tokens.access));
    ASSERT_TRUE(now.waitOpen());
    QByteArray binary;
    QObject::connect(&now.socket, &QWebSocket::binaryMessageReceived, &now.socket, [&](const QByteArray& data) { binary = data; });
    const QJsonObject reached = standin().control(
        "realtime/raw", QJsonObject{{"account", demoEmail},
                                    {"frames", QJsonArray{QJsonObject{{"text", R"({"type":"device.state","state":"online"})"}},
                                                          QJsonObject{{"binary", QString::fromLatin1(QByteArray("\x01\x02").toBase64())}}}},
                                    {"on_connect", true}});
    EXPECT_EQ(reached["delivered"].toInt(), 1);
    ASSERT_TRUE(now.waitForFrames(1));
    EXPECT_FALSE(now.frames[0].contains("device_id"));
    ASSERT_TRUE(test::waitUntil([&] { return !binary.isEmpty(); }));
    EXPECT_EQ(binary, QByteArray("\x01\x02"));

    RealtimeClient later(standin().realtimeUrl());
    ASSERT_TRUE(later.waitOpen());
    later.send({{"type", "auth"}, {"token", tokens.access}});
    ASSERT_TRUE(later.waitForFrames(2));
    EXPECT_EQ(later.frames[0]["type"].toString(), "auth.ok");
    EXPECT_EQ(later.frames[1]["type"].toString(), "device.state");
}

TEST_F(StandinRealtimeFrames, OnlyTheNextFrameModeSocketIsRefusedBeforeAnyFrame) {
    const Tokens tokens = signIn();
    standin().control("realtime/refuse", QJsonObject{});
    RealtimeClient query(withToken(tokens.access));
    ASSERT_TRUE(query.waitOpen());
    RealtimeClient refused(standin().realtimeUrl());
    ASSERT_TRUE(refused.waitClosed());
    EXPECT_EQ(refused.closeCode, 4401);
    EXPECT_EQ(refused.closeReason, "not accepted");
    EXPECT_TRUE(refused.frames.isEmpty());

    RealtimeClient next(standin().realtimeUrl());
    ASSERT_TRUE(next.waitOpen());
    next.send({{"type", "auth"}, {"token", tokens.access}});
    ASSERT_TRUE(next.waitForFrames(1));
    EXPECT_EQ(next.frames[0]["type"].toString(), "auth.ok");
    EXPECT_FALSE(query.closed);
}

}  // namespace
