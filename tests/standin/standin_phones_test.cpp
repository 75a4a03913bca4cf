#include "realtime_client.h"
#include "service_test.h"

#include <QJsonArray>

using namespace standin_test;

namespace {

class StandinPhones : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        token_ = signIn().access;
    }

    QString stateOf(const QString& phone) { return get("/v1/devices/" + phone, token_).at("device.state").toString(); }

    QStringList ids(const Answer& page) {
        QStringList found;
        for (const QJsonValue& device : page.json.value("devices").toArray()) found.append(device["id"].toString());
        return found;
    }

    QString token_;
};

TEST_F(StandinPhones, ListsTheAccountsPhonesPageByPage) {
    // The service's page size caps the limit a client asks for: 100 is requested, two come back,
    // and the third phone needs the cursor.
    standin().configure({{"page_size", 2}});
    const Answer first = get("/v1/devices?limit=100", token_);
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(ids(first), (QStringList{"ph-1001", "ph-1002"}));
    const QString cursor = first.json.value("next_cursor").toString();
    ASSERT_FALSE(cursor.isEmpty());

    const Answer last = get("/v1/devices?limit=100&cursor=" + QUrl::toPercentEncoding(cursor), token_);
    EXPECT_EQ(ids(last), (QStringList{"ph-1003"}));
    // The last page leaves the key out; an empty or null cursor would not pass.
    EXPECT_FALSE(last.json.contains("next_cursor"));

    EXPECT_EQ(ids(get("/v1/devices?limit=1", token_)), (QStringList{"ph-1001"}));
    EXPECT_EQ(ids(get("/v1/devices", signIn(otherEmail).access)), (QStringList{"ph-2001"}));
    EXPECT_EQ(get("/v1/devices?cursor=nonsense", token_).errorCode(), "invalid_cursor");
    EXPECT_EQ(get("/v1/devices?limit=0", token_).errorCode(), "invalid_request");
}

// A service that loops: the same cursor again, as a test scripts it.
TEST_F(StandinPhones, ServesAScriptedRepeatedCursor) {
    const QJsonObject phone{{"id", "ph-loop"}, {"state", "online"}};
    const QJsonObject page{{"devices", QJsonArray{phone}}, {"next_cursor", "again"}};
    // Two answers are queued and each matching request uses one up, with or without a query. The
    // third request below finds none left and reaches the real route, which does not know the
    // cursor.
    standin().script("GET", "/v1/devices", {QJsonObject{{"body", page}}, QJsonObject{{"body", page}}});

    for (int round = 0; round < 2; ++round) {
        const Answer scripted = get(round ? "/v1/devices?cursor=again" : "/v1/devices", token_);
        EXPECT_EQ(ids(scripted), (QStringList{"ph-loop"}));
        EXPECT_EQ(scripted.json.value("next_cursor").toString(), "again");
    }
    EXPECT_EQ(get("/v1/devices?cursor=again", token_).errorCode(), "invalid_cursor");
}

TEST_F(StandinPhones, DetailCarriesTheSubscription) {
    const Answer detail = get("/v1/devices/ph-1001", token_);
    ASSERT_EQ(detail.status, 200);
    EXPECT_EQ(detail.at("device.id").toString(), "ph-1001");
    EXPECT_EQ(detail.at("device.plan").toString(), "cloud");
    EXPECT_EQ(detail.at("device.region").toString(), "US");
    EXPECT_TRUE(detail.at("device.stream").isObject());
    // Checked with contains because the key has to be there even when its value is null, as it is
    // for a phone without a schedule.
    EXPECT_TRUE(detail.json.value("device").toObject().contains("restart_schedule"));
    EXPECT_EQ(detail.at("subscription.term").toString(), "month");
    EXPECT_EQ(detail.at("subscription.price_cents").toInteger(), 999);
    EXPECT_EQ(detail.at("subscription.purchased_days").toInt(), 30);

    // Another account's phone is reported as not found rather than as forbidden.
    const Answer others = get("/v1/devices/ph-2001", token_);
    EXPECT_EQ(others.status, 404);
    EXPECT_EQ(others.errorCode(), "not_found");
}

TEST_F(StandinPhones, StopAndRestartPassThroughTheirStates) {
    RealtimeClient realtime(QUrl(standin().realtimeUrl().toString() + "?token=" + token_));
    ASSERT_TRUE(realtime.waitOpen());

    const Answer stopping = post("/v1/devices/ph-1001/stop", {}, token_);
    ASSERT_EQ(stopping.status, 200);
    EXPECT_EQ(stopping.at("device.state").toString(), "stopping");
    EXPECT_EQ(post("/v1/devices/ph-1001/start", {}, token_).errorCode(), "device_busy");
    // The stop takes 2000 ms: at 1999 the phone is still stopping, and one more millisecond ends
    // it.
    standin().advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(stateOf("ph-1001"), "stopping");
    standin().advance(std::chrono::milliseconds(1));
    EXPECT_EQ(stateOf("ph-1001"), "offline");
    EXPECT_EQ(post("/v1/devices/ph-1001/stop", {}, token_).errorCode(), "device_not_running");
    EXPECT_EQ(post("/v1/devices/ph-1001/restart", {}, token_).errorCode(), "device_not_running");

    EXPECT_EQ(post("/v1/devices/ph-1001/start", {}, token_).status, 200);
    // Four seconds are enough for the start; the restart on the next line needs a running phone.
    standin().advance(std::chrono::seconds(4));
    EXPECT_EQ(post("/v1/devices/ph-1001/restart", {}, token_).at("device.state").toString(), "stopping");
    standin().advance(std::chrono::minutes(1));
    EXPECT_EQ(stateOf("ph-1001"), "online");

    // Frames arrive over a socket of their own, so they are awaited. Seven are due: two for the
    // stop, two for the start and three for the restart.
    ASSERT_TRUE(realtime.waitForFrames(7));
    QStringList states;
    int previous = 0;
    for (const QJsonObject& frame : realtime.frames) {
        states.append(frame["state"].toString());
        // Numbers run from 1 without a gap, so a lost or repeated frame shows even if the states
        // look right.
        EXPECT_EQ(frame["seq"].toInt(), previous + 1);
        previous = frame["seq"].toInt();
    }
    // A restart goes from stopping straight to starting; offline belongs to a plain stop.
    EXPECT_EQ(states, (QStringList{"stopping", "offline", "starting", "online", "stopping", "starting", "online"}));
}

// The set-up's last stretch is a step of its own, so a client can show the phone finishing.
TEST_F(StandinPhones, ABoughtPhoneAnnouncesItsSetUpStepByStep) {
    RealtimeClient realtime(QUrl(standin().realtimeUrl().toString() + "?token=" + token_));
    ASSERT_TRUE(realtime.waitOpen());
    // The wallet gets exactly the 999 cents that a month of this plan costs in the detail test
    // above, so the purchase goes through with nothing to spare.
    standin().control(QStringLiteral("wallet"), QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", 999}});
    const QJsonObject order{{"plan", "cloud"}, {"region", "US"}, {"term", "month"}, {"android_version", "15"}, {"name", "New"}};
    const Answer bought = post("/v1/devices", order, token_);
    ASSERT_EQ(bought.status, 201);
    const QString id = bought.at("device.id").toString();
    standin().advance(std::chrono::seconds(5));
    EXPECT_EQ(stateOf(id), "provisioning");
    standin().advance(std::chrono::seconds(1));
    EXPECT_EQ(stateOf(id), "online");

    ASSERT_TRUE(realtime.waitForFrames(7));
    QStringList progress;
    for (const QJsonObject& frame : realtime.frames) {
        // Six of the seven frames are progress steps; a frame of another type is left out of the
        // list.
        if (frame["type"] != "device.progress") continue;
        EXPECT_EQ(frame["device_id"].toString(), id);
        progress.append(QStringLiteral("%1 %2").arg(frame["step"].toString()).arg(frame["pct"].toInt()));
    }
    EXPECT_EQ(progress, (QStringList{"installing 20", "installing 40", "installing 60", "installing 80",
                                     "setting_up 95", "setting_up 100"}));
}

TEST_F(StandinPhones, OnlyARunningPhoneOpensAStreamSession) {
    const Answer offline = post("/v1/devices/ph-1002/sessions", {}, token_);
    EXPECT_EQ(offline.status, 409);
    EXPECT_EQ(offline.errorCode(), "device_not_ready");

    // The account whose seed shows the statistics has a running phone of its own to open.
    EXPECT_EQ(post("/v1/devices/ph-2001/sessions", {}, signIn(otherEmail).access).status, 200);

    const Answer session = post("/v1/devices/ph-1001/sessions", {}, token_);
    ASSERT_EQ(session.status, 200);
    const QString id = session.json.value("session_id").toString();
    EXPECT_FALSE(id.isEmpty());
    EXPECT_FALSE(session.json.value("ticket").toString().isEmpty());
    EXPECT_EQ(QUrl(session.json.value("gateway_url").toString()).port(), standin().url().port());
    EXPECT_FALSE(session.json.value("ice_servers").toArray().isEmpty());

    const Answer reissued = post("/v1/sessions/" + id + "/ticket", {}, token_);
    ASSERT_EQ(reissued.status, 200);
    EXPECT_EQ(reissued.json.value("session_id").toString(), id);
    EXPECT_NE(reissued.json.value("ticket").toString(), session.json.value("ticket").toString());
    // An account that does not own the session gets not_found, the same answer its owner gets once
    // the session is deleted.
    EXPECT_EQ(post("/v1/sessions/" + id + "/ticket", {}, signIn(otherEmail).access).errorCode(), "not_found");

    EXPECT_EQ(call("DELETE", "/v1/sessions/" + id, std::nullopt, token_).status, 200);
    EXPECT_EQ(post("/v1/sessions/" + id + "/ticket", {}, token_).errorCode(), "not_found");
}

}  // namespace
