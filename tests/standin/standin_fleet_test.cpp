#include "realtime_client.h"
#include "service_test.h"

#include "support/run_task.h"

#include <QJsonArray>
#include <QSet>

using namespace standin_test;
using namespace std::chrono_literals;

namespace {

const QString fleetEmail = QStringLiteral("fleet@orvane.example");

class StandinFleet : public ServiceTest {
protected:
    QJsonArray allDevices(const QString& token) {
        QJsonArray devices;
        QString cursor;
        do {
            const Answer page = get("/v1/devices?limit=100" + (cursor.isEmpty() ? QString() : "&cursor=" + QUrl::toPercentEncoding(cursor)), token);
            for (const QJsonValue& device : page.json.value("devices").toArray()) devices.append(device);
            cursor = page.json.value("next_cursor").toString();
        } while (!cursor.isEmpty());
        return devices;
    }
};

}  // namespace

TEST_F(StandinFleet, GeneratedPhonesJoinTheAccountWithVariedNamesStatesRegionsAndDays) {
    const QJsonObject added = standin().control("phones/generate", QJsonObject{{"account", demoEmail}, {"count", 250}});
    EXPECT_EQ(added.value("added").toInt(), 250);
    const QJsonArray devices = allDevices(signIn().access);
    ASSERT_EQ(devices.size(), 253);   // the three of the seed first
    QSet<QString> names, states, regions, renewals, ids;
    for (const QJsonValue& value : devices) {
        const QJsonObject device = value.toObject();
        ids << device["id"].toString();
        names << device["name"].toString();
        states << device["state"].toString();
        regions << device["region"].toString();
    }
    EXPECT_EQ(ids.size(), 253);
    EXPECT_EQ(names.size(), 253);
    EXPECT_TRUE(states.contains("online") && states.contains("offline") && states.contains("expired") &&
                states.contains("suspended") && states.contains("maintenance"));
    EXPECT_EQ(regions, (QSet<QString>{"US", "EU", "SG"}));
    for (const QString& id : {QStringLiteral("gen-0001"), QStringLiteral("gen-0002"), QStringLiteral("gen-0006")})
        renewals << get("/v1/devices/" + id, signIn().access).at("subscription.renews_on").toString();
    EXPECT_EQ(renewals.size(), 3);
    // Another account sees none of them.
    EXPECT_EQ(allDevices(signIn(otherEmail).access).size(), 1);
}

TEST_F(StandinFleet, RefusesAGenerationItCannotMake) {
    for (const QJsonObject& bad : {QJsonObject{{"account", "nobody@orvane.example"}, {"count", 3}},
                                   QJsonObject{{"account", demoEmail}, {"count", 0}},
                                   QJsonObject{{"account", demoEmail}, {"count", 5001}},
                                   QJsonObject{{"account", demoEmail}}}) {
        EXPECT_EQ(post("/__standin/phones/generate", bad).status, 400);
    }
    EXPECT_EQ(allDevices(signIn().access).size(), 3);
}

TEST_F(StandinFleet, TheFleetAccountsMediaPhoneReportsItsStorageNearlyFull) {
    const Tokens tokens = signIn(fleetEmail);
    EXPECT_EQ(allDevices(tokens.access).size(), 2);
    EXPECT_EQ(get("/v1/devices/ph-3001", tokens.access).at("device.plan").toString(), "pro");
    RealtimeClient realtime(QUrl(standin().realtimeUrl().toString() + "?token=" + tokens.access));
    ASSERT_TRUE(realtime.waitOpen());
    standin().advance(5s);
    ASSERT_TRUE(test::waitUntil([&] { return !realtime.metrics.isEmpty(); }));
    EXPECT_EQ(realtime.metrics.first()["device_id"].toString(), "ph-3001");
    EXPECT_DOUBLE_EQ(realtime.metrics.first()["storage_bytes"].toDouble(), 56.25 * 1024 * 1024 * 1024);

    // The storage in use can be set, and is refused when it is no number of gigabytes.
    standin().control("phone_state", QJsonObject{{"id", "ph-3001"}, {"storage_used_gb", 12.5}});
    standin().advance(5s);
    ASSERT_TRUE(test::waitUntil([&] { return realtime.metrics.size() >= 2; }));
    EXPECT_DOUBLE_EQ(realtime.metrics[1]["storage_bytes"].toDouble(), 12.5 * 1024 * 1024 * 1024);
    EXPECT_EQ(post("/__standin/phone_state", QJsonObject{{"id", "ph-3001"}, {"storage_used_gb", "full"}}).status, 400);
}
