#include "service_test.h"

#include <QJsonArray>

using namespace standin_test;

namespace {

class StandinPhoneSettings : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        token_ = signIn().access;
    }
    Answer patch(const QString& target, const QJsonObject& body) { return call("PATCH", target, body, token_); }

    QString token_;
};

}  // namespace

TEST_F(StandinPhoneSettings, APictureAppearsOnceCapturedAndIsNotSentAgainForItsTag) {
    EXPECT_EQ(get("/v1/devices/ph-1001/thumbnail", token_).status, 204);
    EXPECT_TRUE(get("/v1/devices/ph-1001", token_).at("device.thumbnail").isNull());

    const Answer refreshed = post("/v1/devices/ph-1001/thumbnail/refresh", {}, token_);
    const QString etag = refreshed.at("thumbnail.etag").toString();
    EXPECT_FALSE(etag.isEmpty());
    EXPECT_EQ(refreshed.at("thumbnail.width").toInt(), 108);
    EXPECT_EQ(refreshed.at("thumbnail.height").toInt(), 240);
    EXPECT_EQ(get("/v1/devices/ph-1001", token_).at("device.thumbnail.etag").toString(), etag);

    const Answer picture = get("/v1/devices/ph-1001/thumbnail", token_);
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.contentType, QByteArray("image/png"));
    // These are the first four bytes of the PNG signature. The escape ends after 89 because P is
    // no hexadecimal digit.
    EXPECT_TRUE(picture.body.startsWith("\x89PNG"));

    // The request is written out by hand to carry If-None-Match. HTTP wants the entity tag in
    // quotes, while the JSON field holds it bare, so they are added here.
    const QByteArray conditional = "GET /v1/devices/ph-1001/thumbnail HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                   token_.toUtf8() + "\r\nIf-None-Match: \"" + etag.toUtf8() +
                                   "\"\r\nConnection: close\r\n\r\n";
    EXPECT_TRUE(rawExchange(standin().url(), conditional).startsWith("HTTP/1.1 304"));

    // A stopped phone keeps the capture it has, none here.
    EXPECT_TRUE(post("/v1/devices/ph-1002/thumbnail/refresh", {}, token_).at("thumbnail").isNull());
}

TEST_F(StandinPhoneSettings, ASeededCaptureIsThereFromTheStartEvenOnAStoppedPhone) {
    // Stopped before the first read, so both the record and the picture are served while the phone
    // is offline.
    standin().control("phone_state", QJsonObject{{"id", "ph-2001"}, {"state", "offline"}});
    const QString other = signIn(otherEmail).access;
    const QString etag = get("/v1/devices/ph-2001", other).at("device.thumbnail.etag").toString();
    EXPECT_FALSE(etag.isEmpty());
    const Answer picture = get("/v1/devices/ph-2001/thumbnail", other);
    EXPECT_EQ(picture.status, 200);
    EXPECT_TRUE(picture.body.startsWith("\x89PNG"));
    // Stopped: asking for a new capture keeps the seeded one.
    EXPECT_EQ(post("/v1/devices/ph-2001/thumbnail/refresh", {}, other).at("thumbnail.etag").toString(), etag);
}

TEST_F(StandinPhoneSettings, StreamSettingsAreKeptAndARefusedValueIs422) {
    EXPECT_EQ(get("/v1/devices/ph-1001", token_).at("device.stream.quality").toString(), QStringLiteral("balanced"));
    // Null is a value a client may set for the quality, unlike an unknown name, which is refused
    // below.
    const Answer changed = patch("/v1/devices/ph-1001", {{"stream_quality", QJsonValue::Null},
                                                         {"resolution", QJsonObject{{"width", 720}, {"height", 1280}}}});
    EXPECT_EQ(changed.status, 200);
    EXPECT_TRUE(changed.at("stream.quality").isNull());
    EXPECT_EQ(changed.at("stream.resolution.width").toInt(), 720);
    // The PATCH answer is the phone itself, so its paths start at stream; the GET wraps it, giving
    // device.stream.
    EXPECT_FALSE(changed.json.contains("device"));

    for (const QJsonObject& refused : {QJsonObject{{"stream_quality", "ultra"}},
                                       QJsonObject{{"resolution", QJsonObject{{"width", 1}, {"height", 1}}}}}) {
        const Answer answer = patch("/v1/devices/ph-1001", refused);
        EXPECT_EQ(answer.status, 422);
        EXPECT_EQ(answer.errorCode(), QStringLiteral("invalid_value"));
    }
    // 1280 comes from the accepted change above, so the refused 1 by 1 left the stored resolution
    // alone.
    EXPECT_EQ(get("/v1/devices/ph-1001", token_).at("device.stream.resolution.height").toInt(), 1280);

    // A refused stream value keeps the name sent with it out too.
    const QString name = get("/v1/devices/ph-1001", token_).at("device.name").toString();
    // The name alone would be accepted; the whole request has to be checked before any part of it
    // is stored.
    EXPECT_EQ(patch("/v1/devices/ph-1001", {{"name", "Renamed"}, {"stream_quality", "ultra"}}).status, 422);
    EXPECT_EQ(get("/v1/devices/ph-1001", token_).at("device.name").toString(), name);
}

TEST_F(StandinPhoneSettings, ARestartScheduleAnswersItsNextRunAndCanBeRemoved) {
    const Answer set = call("PUT", "/v1/devices/ph-1001/restart-schedule",
                            QJsonObject{{"time", "04:30"}, {"days", QJsonArray{"mon"}}, {"timezone_offset_minutes", 60}},
                            token_);
    ASSERT_EQ(set.status, 200);
    const QDateTime next = QDateTime::fromString(set.at("restart_schedule.next_at").toString(), Qt::ISODateWithMs);
    ASSERT_TRUE(next.isValid());
    // The offset sent was 60 minutes, which is 3600 seconds here. 04:30 at that offset is 03:30
    // UTC, so the time and weekday must be compared in local terms; Qt counts Monday as 1.
    const QDateTime local = next.toOffsetFromUtc(3600);
    EXPECT_EQ(local.time(), QTime(4, 30));
    EXPECT_EQ(local.date().dayOfWeek(), 1);
    EXPECT_EQ(call("PUT", "/v1/devices/ph-1001/restart-schedule", QJsonObject{{"time", "25:00"}}, token_).status, 422);

    EXPECT_EQ(call("DELETE", "/v1/devices/ph-1001/restart-schedule", std::nullopt, token_).status, 200);
    EXPECT_TRUE(get("/v1/devices/ph-1001", token_).at("device.restart_schedule").isNull());
    // The other phone has a schedule of its own, which removing this one must not touch.
    EXPECT_EQ(get("/v1/devices/ph-1002", token_).at("device.restart_schedule.time").toString(), QStringLiteral("04:30"));
}

TEST_F(StandinPhoneSettings, ScreenshotsLandOnARunningPhone) {
    const Answer shot = post("/v1/devices/ph-1001/screenshot", {}, token_);
    EXPECT_TRUE(shot.json["url"].toString().endsWith("path=/sdcard/Pictures/Screenshots/Screenshot_1.png"));
    EXPECT_EQ(post("/v1/devices/ph-1002/screenshot", {}, token_).errorCode(), QStringLiteral("device_not_running"));
}

TEST_F(StandinPhoneSettings, EachAccountKeepsItsOwnSettingsDocuments) {
    EXPECT_EQ(get("/v1/account/preferences", token_).json, QJsonObject());
    const QJsonObject document{{"viewer", QJsonObject{{"haptics", false}}}, {"extras", QJsonObject{{"viewer_tour", 1}}}};
    // The account had no preferences before, so the answer equals exactly what was sent.
    EXPECT_EQ(patch("/v1/account/preferences", document).json, document);
    EXPECT_EQ(get("/v1/account/preferences", token_).json, document);
    // A string where extras needs an object is refused with 400, not with the 422 used for a
    // refused stream value.
    EXPECT_EQ(patch("/v1/account/preferences", {{"extras", "no"}}).status, 400);
    // The seed's other account starts with the viewer's statistics shown.
    const QJsonObject seeded{{"viewer", QJsonObject{{"show_stats", true}}}};
    EXPECT_EQ(get("/v1/account/preferences", signIn(otherEmail).access).json, seeded);

    EXPECT_TRUE(get("/v1/account/notification-settings", token_).at("push").toBool());
    const Answer quiet = patch("/v1/account/notification-settings",
                               {{"quiet_hours", QJsonObject{{"enabled", true}, {"timezone_offset_minutes", 120}}}});
    EXPECT_EQ(quiet.at("quiet_hours.timezone_offset_minutes").toInt(), 120);
    EXPECT_TRUE(get("/v1/account/notification-settings", token_).at("quiet_hours.enabled").toBool());
}

// The restart that takes a profile moves the stored phone, not a copy the change then drops.
TEST_F(StandinPhoneSettings, AProfileAppliedWithARestartLeavesThePhoneRestarting) {
    const Answer applied = patch("/v1/devices/ph-1001", {{"model_profile", "galaxy-s24"}, {"restart", true}});
    ASSERT_EQ(applied.status, 200);
    EXPECT_TRUE(applied.at("restarting").toBool());
    EXPECT_EQ(get("/v1/devices/ph-1001", token_).at("device.state").toString(), QStringLiteral("stopping"));
    // The new model already shows while the phone is still stopping, so the profile is stored
    // before the restart has run its course.
    EXPECT_EQ(get("/v1/devices/ph-1001", token_).at("device.model").toString(), QStringLiteral("Galaxy S24"));
    standin().advance(std::chrono::minutes(1));
    EXPECT_EQ(get("/v1/devices/ph-1001", token_).at("device.state").toString(), QStringLiteral("online"));

    // Without the restart it waits, and the phone keeps running.
    const Answer pending = patch("/v1/devices/ph-1001", {{"model_profile", "pixel-7a"}});
    EXPECT_TRUE(pending.at("model_pending").toBool());
    EXPECT_EQ(get("/v1/devices/ph-1001", token_).at("device.state").toString(), QStringLiteral("online"));
}
