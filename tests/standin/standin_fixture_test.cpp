#include "realtime_client.h"
#include "service_test.h"

#include <QJsonArray>

using namespace standin_test;

namespace {

class StandinFixture : public ServiceTest {};

// The whole round a client test makes: sign in, list, start a phone, watch it come online on
// the realtime channel while the test moves the stand-in's clock, and take a pushed event.
TEST_F(StandinFixture, SignsInStartsAPhoneAndHearsItComeOnline) {
    const Tokens tokens = signIn();
    ASSERT_FALSE(tokens.access.isEmpty());

    const Answer list = get("/v1/devices?limit=100", tokens.access);
    ASSERT_EQ(list.status, 200);
    QStringList ids;
    for (const QJsonValue& device : list.json.value("devices").toArray()) ids.append(device["id"].toString());
    EXPECT_EQ(ids, (QStringList{"ph-1001", "ph-1002", "ph-1003"}));

    RealtimeClient realtime(standin().realtimeUrl());
    ASSERT_TRUE(realtime.waitOpen());
    realtime.send({{"type", "auth"}, {"token", tokens.access}});
    ASSERT_TRUE(realtime.waitForFrames(1));
    EXPECT_EQ(realtime.frames[0]["type"].toString(), "auth.ok");

    const Answer started = post("/v1/devices/ph-1002/start", {}, tokens.access);
    ASSERT_EQ(started.status, 200) << started.body.toStdString();
    EXPECT_EQ(started.at("device.state").toString(), "starting");

    standin().advance(std::chrono::seconds(60));
    EXPECT_EQ(get("/v1/devices/ph-1002", tokens.access).at("device.state").toString(), "online");
    ASSERT_TRUE(realtime.waitForFrames(3));
    EXPECT_EQ(realtime.frames[1]["state"].toString(), "starting");
    EXPECT_EQ(realtime.frames[2]["state"].toString(), "online");
    EXPECT_EQ(realtime.frames[2]["device_id"].toString(), "ph-1002");
    const int onlineSeq = realtime.frames[2]["seq"].toInt();
    EXPECT_EQ(onlineSeq, realtime.frames[1]["seq"].toInt() + 1);

    const QJsonObject pushed =
        standin().push({{"type", "device.progress"}, {"device_id", "ph-1002"}, {"step", "booting"}, {"pct", 40}});
    ASSERT_TRUE(realtime.waitForFrames(4));
    EXPECT_EQ(realtime.frames[3], pushed);
    EXPECT_EQ(realtime.frames[3]["seq"].toInt(), onlineSeq + 1);
    EXPECT_EQ(realtime.frames[3]["step"].toString(), "booting");
}

// Each test starts from the seed, whatever the one before it changed.
TEST_F(StandinFixture, ResetsBetweenTests) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const Tokens tokens = signIn();
        EXPECT_EQ(get("/v1/devices/ph-1002", tokens.access).at("device.state").toString(), "offline");
        EXPECT_EQ(post("/v1/devices/ph-1002/start", {}, tokens.access).status, 200);
        standin().reset();
        EXPECT_TRUE(standin().requests().isEmpty());
        EXPECT_EQ(get("/v1/account", tokens.access).status, 401);
    }
}

}  // namespace
