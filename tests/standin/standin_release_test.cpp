#include "service_test.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace standin_test;

namespace {

class StandinRelease : public ServiceTest {};

TEST_F(StandinRelease, TheSeedPublishesAWindowsReleaseWithoutSignIn) {
    const Answer answer = get("/v1/app/release?platform=windows");
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.at("release.min_version").toString(), "");
    EXPECT_EQ(answer.at("release.latest_version").toString(), "1.12.73");
    for (const char* target : {"/v1/app/release?platform=mac", "/v1/app/release"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(get(target).status, 404);
    }
}

TEST_F(StandinRelease, TheControlRouteReplacesOrWithdrawsTheReleaseUntilReset) {
    const QJsonObject next{{"min_version", "1.12.70"}, {"latest_version", "1.13.0"},
                           {"url", "https://www.orvane.example/s.exe"}, {"sha256", "ab12"},
                           {"size", 4096}, {"message", "Please update."}};
    ASSERT_EQ(post("/__standin/release", {{"release", next}}).status, 200);
    EXPECT_EQ(get("/v1/app/release?platform=windows").json.value("release").toObject(), next);

    ASSERT_EQ(post("/__standin/release", {{"release", QJsonValue::Null}}).status, 200);
    EXPECT_EQ(get("/v1/app/release?platform=windows").status, 404);
    EXPECT_EQ(post("/__standin/release", {{"release", "1.13"}}).status, 400);

    ASSERT_EQ(post("/__standin/reset").status, 200);
    EXPECT_EQ(get("/v1/app/release?platform=windows").at("release.latest_version").toString(), "1.12.73");
}

TEST_F(StandinRelease, TheControlRouteRefusesFieldsOfTheWrongKind) {
    const QJsonObject cases[] = {
        {{"min_version", 2}},
        {{"sha256", QJsonArray{}}},
        {{"size", "4096"}},
        {{"size", -1}},
        {{"size", 10.5}},
        {{"message", true}},
    };
    for (const auto& fields : cases) {
        SCOPED_TRACE(QJsonDocument(fields).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(post("/__standin/release", {{"release", fields}}).status, 400);
    }
    EXPECT_EQ(get("/v1/app/release?platform=windows").at("release.latest_version").toString(), "1.12.73");
}

}  // namespace
