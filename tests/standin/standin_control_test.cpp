#include "service_test.h"

#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMultiHash>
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

// The head of a raw answer: every header line by its lower-case name, repeats kept.
QMultiHash<QByteArray, QByteArray> headerLines(const QByteArray& raw) {
    QMultiHash<QByteArray, QByteArray> lines;
    const QList<QByteArray> head = raw.left(raw.indexOf("\r\n\r\n")).split('\n');
    for (qsizetype i = 1; i < head.size(); ++i) {
        const qsizetype colon = head[i].indexOf(':');
        if (colon > 0) lines.insert(head[i].left(colon).trimmed().toLower(), head[i].mid(colon + 1).trimmed());
    }
    return lines;
}

TEST_F(StandinControl, ScriptedAnswersSendEachHeaderOnceAndAnyJsonBody) {
    struct Case {
        const char* name;
        QJsonObject answer;
        QByteArray body;
        QByteArray contentType;
    };
    const Case cases[] = {
        {"a type and length of its own",
         {{"body", QJsonObject{{"a", 1}}},
          {"headers", QJsonObject{{"Content-Type", "application/problem+json"}, {"Content-Length", "999"}, {"X-Trace", "t1"}}}},
         R"({"a":1})", "application/problem+json"},
        {"a text body", {{"body", "maintenance"}}, R"("maintenance")", "application/json"},
        {"a number body", {{"body", 42}}, "42", "application/json"},
        {"a null body", {{"body", QJsonValue::Null}}, "null", "application/json"},
        {"raw text with its type as a header", {{"raw", "<p>hi</p>"}, {"headers", QJsonObject{{"content-TYPE", "text/html"}}}},
         "<p>hi</p>", "text/html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin().script("GET", "/v1/plans", {c.answer});
        const QByteArray raw = rawExchange(standin().url(), "GET /v1/plans HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        ASSERT_TRUE(raw.startsWith("HTTP/1.1 200")) << raw.toStdString();
        const auto lines = headerLines(raw);
        EXPECT_EQ(lines.values("content-type"), QList<QByteArray>{c.contentType});
        EXPECT_EQ(lines.values("content-length"), QList<QByteArray>{QByteArray::number(c.body.size())});
        EXPECT_EQ(raw.mid(raw.indexOf("\r\n\r\n") + 4), c.body);
    }
}

// Whatever shape a secret arrives in, the log never holds it whole.
TEST_F(StandinControl, TheRequestLogHidesSecretsOfEveryShape) {
    const QByteArray jwt = "eyJhbGciOiJIUzI1NiJ9.c2VjcmV0LXBheWxvYWQ.c2lnbmF0dXJlLXNlY3JldA";
    const QByteArray cutOff = R"({"email":"demo@orvane.example","password":"hunter2-hunter2)";
    const QByteArray approval =
        R"({"user_code":"WXYZ-1234","device_secret":"ds_0123456789abcdefghij",)"
        R"("current_email_code":"777888","new_password":"pw-new-secret"})";
    struct Case {
        const char* name;
        QByteArray request;
        QList<QByteArray> secrets;   // none may show anywhere in the entry, nor its first half
        QString field;
        QJsonValue logged;
    };
    const auto posted = [](const QByteArray& path, const QByteArray& body) {
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    const Case cases[] = {
        {"a token without a scheme", "GET /v1/account HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + jwt + "\r\n\r\n",
         {jwt}, "headers.authorization", "***"},
        {"basic credentials",
         "GET /v1/account HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic ZGVtbzpodW50ZXIyLWh1bnRlcjI=\r\n\r\n",
         {"ZGVtbzpodW50ZXIyLWh1bnRlcjI="}, "headers.authorization", "***"},
        {"a sign-in body cut off", posted("/v1/auth/login", cutOff), {"hunter2-hunter2"}, "body_length", int(cutOff.size())},
        {"secrets in the query",
         "GET /v1/plans?token=" + jwt +
             "&code=654321&ticket=tk_abcdefghijklmnopqrstu&limit=5 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         {jwt, "654321", "tk_abcdefghijklmnopqrstu"}, "query",
         QStringLiteral("token=…%1&code=***&ticket=…pqrstu&limit=5").arg(QString::fromLatin1(jwt.right(6)))},
        {"a second-factor code", posted("/v1/auth/2fa/verify", R"({"challenge":"ch_1","code":"654321"})"), {"654321"},
         "body.code", "***"},
        {"a device approval", posted("/v1/auth/device/r1/approve", approval),
         {"WXYZ-1234", "ds_0123456789abcdefghij", "777888", "pw-new-secret"}, "body.user_code", "***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rawExchange(standin().url(), c.request);
        const QJsonObject entry = standin().requests().last().toObject();
        QJsonValue value = entry;
        for (const QString& key : c.field.split(u'.')) value = value.toObject().value(key);
        EXPECT_EQ(value, c.logged);
        const QByteArray text = QJsonDocument(entry).toJson(QJsonDocument::Compact);
        for (const QByteArray& secret : c.secrets) {
            EXPECT_FALSE(text.contains(secret.left(secret.size() / 2 + 1))) << text.toStdString();
        }
    }
    // What is no secret stays readable.
    const QJsonObject approved = standin().requests().last().toObject();
    EXPECT_EQ(approved["path"].toString(), "/v1/auth/device/r1/approve");
    EXPECT_EQ(approved["body_length"].toInt(), approval.size());
}

// Runs that each begin with a reset at one instant see the same moment, whatever the runs
// before them did to the clock.
TEST_F(StandinControl, AResetAtAnInstantStartsTheClockThere) {
    const QString start = post("/__standin/advance", {{"ms", 0}}).json.value("now").toString();
    ASSERT_FALSE(start.isEmpty());
    EXPECT_NE(post("/__standin/advance", {{"ms", 90'000}}).json.value("now").toString(), start);
    EXPECT_EQ(post("/__standin/reset", {{"now", start}}).json.value("now").toString(), start);
    EXPECT_EQ(post("/__standin/advance", {{"ms", 0}}).json.value("now").toString(), start);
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
        {"script",
         {{"path", "/v1/plans"}, {"answers", QJsonArray{QJsonObject{{"status", 503}}, QJsonObject{{"status", 99}}}}}},
        {"script",
         {{"path", "/v1/plans"}, {"answers", QJsonArray{QJsonObject{{"headers", QJsonObject{{"X-A", "a\r\nX-B: b"}}}}}}}},
        {"realtime/push", {{"event", QJsonObject{{"seq", 1}}}}},
        {"realtime/push", {{"event", QJsonObject{{"type", "billing"}}}, {"account", "nobody@orvane.example"}}},
        {"realtime/close", {{"code", 999}}},
        {"reset", {{"now", "soon"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.body).toJson().toStdString());
        const Answer answer = post(QStringLiteral("/__standin/") + c.route, c.body);
        EXPECT_EQ(answer.status, 400);
        EXPECT_FALSE(answer.errorCode().isEmpty());
    }
    // A refused setting leaves the others as they were, and a refused script queues nothing.
    EXPECT_EQ(standin().configure({}).value("page_size").toInt(), 100);
    EXPECT_EQ(get("/v1/plans").status, 200);
}

}  // namespace

TEST_F(StandinControl, APhoneIsPutIntoAStateForTheRoutingOfTheClient) {
    const Tokens tokens = signIn();
    const auto device = [&](const char* id) -> const QJsonObject {
        return get(QStringLiteral("/v1/devices/") + id, tokens.access).json;
    };

    standin().control("phone_state", QJsonObject{{"id", "ph-1002"}, {"state", "provisioning"}, {"progress", 35}});
    EXPECT_EQ(device("ph-1002")["device"]["state"], "provisioning");
    EXPECT_EQ(device("ph-1002")["device"]["state_progress"], 35);

    standin().control("phone_state", QJsonObject{{"id", "ph-1003"}, {"renews_in_days", 2}, {"auto_renew", false}});
    EXPECT_EQ(device("ph-1003")["subscription"]["auto_renew"], false);
    // Parts of a day count: a phone can be put on its last day.
    const auto renewsOn = [&](const char* id) {
        return QDateTime::fromString(device(id)["subscription"]["renews_on"].toString(), Qt::ISODateWithMs);
    };
    const QDateTime twoDays = renewsOn("ph-1003");
    standin().control("phone_state", QJsonObject{{"id", "ph-1003"}, {"renews_in_days", 0.25}});
    EXPECT_EQ(renewsOn("ph-1003").msecsTo(twoDays), qint64(1.75 * 86'400'000));
    standin().control("phone_state", QJsonObject{{"id", "ph-1003"}, {"state", "expired"}});
    EXPECT_EQ(device("ph-1003")["device"]["state"], "expired");

    // A suspension's reason goes with the suspension.
    standin().control("phone_state", QJsonObject{{"id", "ph-1001"}, {"state", "suspended"}, {"suspension_reason", "wallet_owing"}});
    EXPECT_EQ(device("ph-1001")["device"]["suspension_reason"], "wallet_owing");
    standin().control("phone_state", QJsonObject{{"id", "ph-1001"}, {"state", "offline"}});
    EXPECT_EQ(device("ph-1001")["device"]["state"], "offline");
    EXPECT_TRUE(device("ph-1001")["device"]["suspension_reason"].isNull());

    // Wrong input is refused and changes nothing.
    for (const QJsonObject& bad : {QJsonObject{{"id", "ph-1002"}, {"state", "asleep"}},
                                   QJsonObject{{"id", "ph-1002"}, {"progress", 101}},
                                   QJsonObject{{"id", "ph-9999"}, {"state", "online"}}}) {
        const Answer refused = post("/__standin/phone_state", bad);
        EXPECT_NE(refused.status, 200);
    }
    EXPECT_EQ(device("ph-1002")["device"]["state_progress"], 35);
}

TEST_F(StandinControl, AnotherAccountsPhoneSharedWithTheSeedAccountIsListedWithItsOwner) {
    const Tokens tokens = signIn();
    EXPECT_EQ(get("/v1/devices/ph-2001", tokens.access).status, 404);
    EXPECT_EQ(standin().control("share", QJsonObject{{"id", "ph-2001"}, {"with", demoEmail}})["share_id"], "sh-ph-2001");
    const QJsonObject shared = get("/v1/devices/ph-2001", tokens.access).json.value("device").toObject();
    EXPECT_EQ(shared["shared_from"]["owner_email"], "other@orvane.example");
    QStringList ids;
    for (const QJsonValue& listed : get("/v1/devices", tokens.access).json["devices"].toArray())
        ids << listed["id"].toString();
    EXPECT_TRUE(ids.contains("ph-2001"));
    // The owner's own view has no share mark.
    EXPECT_EQ(post("/__standin/share", {{"id", "ph-2001"}, {"with", "other@orvane.example"}}).status, 400);
}
