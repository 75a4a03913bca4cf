#include "service_test.h"

#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>

using namespace standin_test;

namespace {

class StandinControl : public ServiceTest {};

TEST_F(StandinControl, ScriptedAnswersComeFirstAndInOrder) {
    standin().script("POST", "/v1/auth/login",
                     {QJsonObject{{"status", 503},
                                  {"body", QJsonObject{{"error", QJsonObject{{"code", "maintenance"}}}}}},
                      QJsonObject{{"status", 200}, {"raw", "<html>not json</html>"}, {"content_type", "text/html"}}});
    standin().script("", "/v1/plans", {QJsonObject{{"status", 429}, {"headers", QJsonObject{{"retry-after", "7"}}}}});

    const QJsonObject credentials{{"email", demoEmail}, {"password", seedPassword}};
    const Answer first = post("/v1/auth/login", credentials);
    EXPECT_EQ(first.status, 503);
    EXPECT_EQ(first.errorCode(), "maintenance");
    const Answer second = post("/v1/auth/login", credentials);
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "<html>not json</html>");
    EXPECT_EQ(second.contentType, "text/html");
    EXPECT_FALSE(post("/v1/auth/login", credentials).json.value("access_token").toString().isEmpty());

    // A script for any method, on a public route.
    const Answer limited = get("/v1/plans");
    EXPECT_EQ(limited.status, 429);
    EXPECT_TRUE(limited.body.isEmpty());
    EXPECT_EQ(get("/v1/plans").status, 200);
}

// A client that gives up before a late scripted answer leaves the stand-in unharmed.
TEST_F(StandinControl, ADelayedAnswerOutlivesAnAbandonedRequest) {
    standin().script("GET", "/v1/regions", {QJsonObject{{"delay_ms", 30}, {"body", QJsonObject{{"late", true}}}},
                                            QJsonObject{{"delay_ms", 30}, {"body", QJsonObject{{"late", true}}}}});
    std::unique_ptr<QNetworkReply> abandoned(network_.get(QNetworkRequest(standin().url().resolved(QUrl("/v1/regions")))));
    ASSERT_TRUE(test::waitUntil([&] { return standin().requests().size() == 1; }));
    abandoned->abort();
    EXPECT_EQ(get("/v1/regions").json.value("late"), QJsonValue(true));
    EXPECT_EQ(get("/v1/plans").status, 200);
}

TEST_F(StandinControl, TheRequestLogShortensSecrets) {
    const Tokens tokens = signIn();
    QNetworkRequest request(standin().url().resolved(QUrl("/v1/devices/ph-1002/start?x=1")));
    request.setRawHeader("authorization", "Bearer " + tokens.access.toLatin1());
    request.setRawHeader("Idempotency-Key", "idem_abc123");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(network_.post(request, QByteArray()));
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    post("/v1/auth/refresh", {{"refresh_token", tokens.refresh}});

    const QJsonArray log = standin().requests();
    ASSERT_EQ(log.size(), 3);
    const QJsonObject login = log[0].toObject();
    EXPECT_EQ(login["method"].toString(), "POST");
    EXPECT_EQ(login["path"].toString(), "/v1/auth/login");
    EXPECT_EQ(login["status"].toInt(), 200);
    EXPECT_EQ(login["body"]["email"].toString(), demoEmail);
    EXPECT_EQ(login["body"]["password"].toString(), "***");

    const QJsonObject start = log[1].toObject();
    EXPECT_EQ(start["query"].toString(), "x=1");
    EXPECT_EQ(start["headers"]["idempotency-key"].toString(), "idem_abc123");
    const QString authorization = start["headers"]["authorization"].toString();
    EXPECT_TRUE(authorization.startsWith("Bearer "));
    EXPECT_TRUE(tokens.access.endsWith(authorization.section(u'…', 1)));
    EXPECT_FALSE(authorization.contains(tokens.access));

    const QString refresh = log[2]["body"]["refresh_token"].toString();
    EXPECT_TRUE(tokens.refresh.endsWith(refresh.section(u'…', 1)));
    EXPECT_LT(refresh.size(), 10);
}

TEST_F(StandinControl, RefusesControlCallsItCannotUse) {
    struct Case {
        const char* route;
        QJsonObject body;
    };
    const Case cases[] = {
        {"advance", {{"ms", -1}}},
        {"advance", {{"ms", 1.5}}},
        {"advance", {{"ms", 1e300}}},
        {"config", {{"page_size", 0}}},
        {"config", {{"start_ms", "soon"}}},
        {"script", {{"path", "/v1/plans"}}},
        {"script", {{"path", "/v1/plans"}, {"answers", QJsonArray{QJsonObject{{"status", 99}}}}}},
        {"realtime/push", {{"event", QJsonObject{{"seq", 1}}}}},
        {"realtime/push", {{"event", QJsonObject{{"type", "billing"}}}, {"account", "nobody@orvane.example"}}},
        {"realtime/close", {{"code", 999}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.body).toJson().toStdString());
        const Answer answer = post(QStringLiteral("/__standin/") + c.route, c.body);
        EXPECT_EQ(answer.status, 400);
        EXPECT_FALSE(answer.errorCode().isEmpty());
    }
    // A refused setting leaves the others as they were.
    EXPECT_EQ(standin().configure({}).value("page_size").toInt(), 100);
}

}  // namespace
