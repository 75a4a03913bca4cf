#include "service_test.h"

#include <QJsonDocument>

using namespace standin_test;

namespace {

class StandinHttp : public ServiceTest {};

TEST_F(StandinHttp, EveryFailureUsesTheErrorEnvelope) {
    const QString token = signIn().access;
    struct Case {
        const char* name;
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
        const char* code;
    };
    // The id cases separate two failures: an id that decodes but matches no phone of this account
    // gets 404 not_found, while one that decodes to invalid text gets 400 invalid_id. An escaped
    // slash stays inside the id, so ph-1001%2Fstart is looked up as one id and does not reach
    // another route.
    const Case cases[] = {
        {"unknown route", "GET", "/v1/nowhere", {}, 404, "unknown"},
        {"known path, unknown method", "PUT", "/v1/account", {}, 404, "unknown"},
        {"trailing slash", "GET", "/v1/account/", {}, 404, "unknown"},
        {"realtime path without upgrade", "GET", "/v1", {}, 404, "unknown"},
        {"malformed JSON", "POST", "/v1/auth/login", "{\"email\": ", 400, "invalid_json"},
        {"JSON that is no object", "POST", "/v1/auth/login", "[1, 2]", 400, "invalid_json"},
        {"field of the wrong kind", "POST", "/v1/auth/login", R"({"email": 1, "password": "x"})", 400, "invalid_request"},
        {"someone else's phone", "GET", "/v1/devices/ph-2001", {}, 404, "not_found"},
        {"slash inside an id", "GET", "/v1/devices/ph-1001%2Fstart", {}, 404, "not_found"},
        {"id of malformed UTF-8", "GET", "/v1/devices/%FF%FE", {}, 400, "invalid_id"},
        {"id with a control character", "GET", "/v1/devices/ph%0A1001", {}, 400, "invalid_id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writing the bytes by hand keeps the path's escapes exactly as spelled in the table.
        // Content-Length follows the body and is 0 where there is none.
        QByteArray request = c.method + ' ' + c.path.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                             token.toLatin1() + "\r\nContent-Length: " + QByteArray::number(c.body.size()) +
                             "\r\n\r\n" + c.body;
        const QByteArray raw = rawExchange(standin().url(), request);
        ASSERT_TRUE(raw.startsWith("HTTP/1.1 " + QByteArray::number(c.status))) << raw.toStdString();
        // The JSON begins four bytes after the start of the blank line, past "\r\n\r\n".
        const QJsonObject error =
            QJsonDocument::fromJson(raw.mid(raw.indexOf("\r\n\r\n") + 4)).object().value("error").toObject();
        EXPECT_EQ(error.value("code").toString(), c.code);
        EXPECT_TRUE(error.value("message").isString());
        EXPECT_TRUE(error.value("retryable").isBool());
        EXPECT_TRUE(error.value("details").isObject());
    }
}

// Ids are decoded before they are looked up, so any spelling of an id finds its phone.
TEST_F(StandinHttp, IdsArePercentDecoded) {
    const QString token = signIn().access;
    // %70%68 spells "ph", so the path names ph-1001.
    const QByteArray raw = rawExchange(standin().url(), "GET /v1/devices/%70%68-1001 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                        "Authorization: Bearer " +
                                                            token.toLatin1() + "\r\n\r\n");
    ASSERT_TRUE(raw.startsWith("HTTP/1.1 200")) << raw.toStdString();
    EXPECT_TRUE(raw.contains(R"("id":"ph-1001")"));
}

TEST_F(StandinHttp, SurvivesGarbage) {
    // The inputs include a negative length, a body of invalid UTF-8, 64 KiB without a line break,
    // and a limit of twenty digits that overflows a 64-bit integer.
    const QByteArray garbage[] = {
        "NONSENSE\r\n\r\n",
        "GET\r\n\r\n",
        "GET /v1/plans HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
        "POST /v1/auth/login HTTP/1.1\r\nContent-Length: 3\r\n\r\n\xff\xfe}",
        QByteArray(64 * 1024, 'x') + "\r\n\r\n",
        "GET /v1/devices?limit=99999999999999999999&cursor=c-1 HTTP/1.1\r\nAuthorization: Bearer\r\n\r\n",
    };
    for (const QByteArray& bytes : garbage) {
        SCOPED_TRACE(bytes.left(40).toStdString());
        rawExchange(standin().url(), bytes);
        // What the garbage is answered with does not matter, so the reply is dropped; an ordinary
        // request afterwards shows that the server is still running.
        EXPECT_EQ(get("/v1/plans").status, 200);
    }
}

}  // namespace
