/*
 * Drives request and requestOnce against a scripted loopback server and checks both ends: the
 * request as the server recorded it, and the JSON, exception, signal or log line that the caller
 * gets. The tests cover how addresses, queries and headers are built, how bodies are decoded, how
 * errors are typed and how redirects are followed. Each test scripts its answers before it runs a
 * call to the end, so the last recorded request belongs to that call. Tables of cases share one
 * fixture, so answers, requests and the base URL carry over from case to case unless the loop
 * replaces them.
 */
#include "pipeline_fixture.h"

#include "blank_bombs.h"
#include "tls_server.h"

#include "api/body_decoder.h"
#include "auth/in_memory_token_store.h"
#include "records/wire_rules.h"

#include "support/log_capture.h"
#include "support/test_clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using test::PipelineTest;
using test::ScriptedResponse;

namespace {

// Yields an empty object when the text is not JSON or its top level is no object, so a mistyped
// expectation would compare as {}.
QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

// The encoding is how the server packs the body, the header is what the answer claims. The two can
// disagree: identity with the header "br" sends the bytes untouched but labelled as brotli, which
// is how the corrupt answers are made.
ScriptedResponse encoded(ScriptedResponse::Encoding encoding, const QByteArray& body, const QByteArray& header = {}) {
    auto response = ScriptedResponse::json(200, body);
    response.encoding = encoding;
    response.contentEncoding = header;
    return response;
}

// The location goes out as given, so it can be a relative path or a full URL.
ScriptedResponse redirect(int status, const QByteArray& location) {
    ScriptedResponse response;
    response.status = status;
    response.headers.append({"location", location});
    return response;
}

}  // namespace

// Targets are compared as sent, still percent-encoded. In a%2Fb the escape keeps the id in one
// segment: decoded it would become two segments, and encoded again it would read a%252Fb, and
// either names another route.
TEST_F(PipelineTest, JoinsTheBaseUrlAndThePathAsWritten) {
    struct Case {
        QString base;
        QString path;
        QByteArray target;
    };
    const QString origin = server.url().toString();
    const Case cases[] = {
        {origin + u'/', QStringLiteral("/v1/account"), "/v1/account"},
        // The base keeps one of its two slashes; Qt sends the doubled one as one.
        {origin + QStringLiteral("//"), QStringLiteral("/v1/account"), "/v1/account"},
        {origin, QStringLiteral("/v1/devices/a%2Fb"), "/v1/devices/a%2Fb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.base + c.path).toStdString());
        pointAt(c.base);
        // Forgets the earlier cases' requests, so the size check counts this case's alone.
        server.clear();
        server.setDefault(c.target, ScriptedResponse::json(200, "{}"));
        get(c.path);
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(last().target, c.target);
    }
}

// Reserved characters inside a value must be escaped, or they change the query's meaning: a raw &
// would start a new part, and a raw + is read as a space by form decoding. So a+b/c=d&e goes out
// as a%2Bb%2Fc%3Dd%26e.
TEST_F(PipelineTest, EncodesEveryQueryPartItself) {
    server.setDefault("/v1/devices", ScriptedResponse::json(200, "{}"));
    get(QStringLiteral("/v1/devices"), {.query = {}});
    // An empty query adds no question mark.
    EXPECT_EQ(last().target, "/v1/devices");
    get(QStringLiteral("/v1/devices"),
        {.query = {{QStringLiteral("cursor"), QStringLiteral("a+b/c=d&e")},
                   {QStringLiteral("limit"), QStringLiteral("20")},
                   {QStringLiteral("path"), QStringLiteral("/sdcard/Ünï cödé")}}});
    // The parts keep the order they were given in. Text is escaped by its UTF-8 bytes, so Ü
    // becomes %C3%9C, and a space becomes %20, not +.
    EXPECT_EQ(last().target,
              "/v1/devices?cursor=a%2Bb%2Fc%3Dd%26e&limit=20&path=%2Fsdcard%2F%C3%9Cn%C3%AF%20c%C3%B6d%C3%A9");
}

// The caller gets an object for each of these successful answers: an array is wrapped under
// "items", while a bare true, an empty body and HTML all end as {}. Callers thus can't tell a body
// that is not JSON from an empty object.
TEST_F(PipelineTest, DecodesTheAnswerLoosely) {
    struct Case {
        const char* name;
        ScriptedResponse response;
        QJsonObject expected;
    };
    ScriptedResponse noContent;
    noContent.status = 204;
    // The " BR" case needs the encoding's name matched without regard to case or leading space.
    // The last case names br over no bytes at all, which must count as an empty body and not as a
    // cut-off stream.
    const Case cases[] = {
        {"object", ScriptedResponse::json(200, R"({"a":1})"), object(R"({"a":1})")},
        {"array", ScriptedResponse::json(200, "[1,2]"), object(R"({"items":[1,2]})")},
        {"true", ScriptedResponse::json(200, "true"), {}},
        {"empty", ScriptedResponse::json(200, ""), {}},
        {"204", noContent, {}},
        {"html", ScriptedResponse::json(200, "<html>hello</html>"), {}},
        {"gzip", encoded(ScriptedResponse::Encoding::gzip, R"({"z":"gzip"})"), object(R"({"z":"gzip"})")},
        {"brotli as \" BR\"", encoded(ScriptedResponse::Encoding::brotli, R"([{"b":2}])", " BR"),
         object(R"({"items":[{"b":2}]})")},
        {"empty with an encoding", encoded(ScriptedResponse::Encoding::identity, "", "br"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue("/v1/thing", c.response);
        EXPECT_EQ(get(QStringLiteral("/v1/thing")), c.expected);
    }
}

// Text that is not JSON still gives {}, but bytes that cannot be turned into text at all fail like
// a lost connection, and the caller may retry.
TEST_F(PipelineTest, AnUnreadableAnswerFailsAsNetworkWithoutALogLine) {
    auto shortBody = ScriptedResponse::json(200, R"({"long":"enough to be cut in half"})");
    shortBody.fault = ScriptedResponse::Fault::shortBody;
    // In the first case C3 opens a two-byte sequence and 28 cannot continue it; in the second E2
    // 82 lacks its third byte; FF never occurs in UTF-8. The cut-off brotli is a valid stream
    // reduced to its first 5 bytes.
    const struct {
        const char* name;
        ScriptedResponse response;
    } cases[] = {
        {"malformed UTF-8", ScriptedResponse::json(200, "{\"a\":\"\xC3\x28\"}")},
        {"truncated UTF-8", ScriptedResponse::json(200, "\"\xE2\x82")},
        {"malformed UTF-8 in an error", ScriptedResponse::json(500, "\xFF")},
        {"corrupt gzip", encoded(ScriptedResponse::Encoding::identity, "plain text", "gzip")},
        {"corrupt brotli", encoded(ScriptedResponse::Encoding::identity, "plain text", "br")},
        {"cut-off brotli", encoded(ScriptedResponse::Encoding::identity,
                                   test::ScriptedServer::brotli(QByteArray(4000, 'x')).left(5), "br")},
        {"broken off", shortBody},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        server.enqueue("/v1/thing", c.response);
        const auto error = failure(api.request("GET", QStringLiteral("/v1/thing")));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), QStringLiteral("network"));
        EXPECT_TRUE(error->retryable());
        // Zero even for the case answered with 500: an answer that cannot be read does not report
        // its status.
        EXPECT_EQ(error->status(), 0);
        // The "api:" line belongs to requests that could not be sent; here an answer did begin to
        // arrive.
        EXPECT_FALSE(log.contains(QStringLiteral("api:")));
    }
}

TEST_F(PipelineTest, AnAnswerOfMoreThan64MiBFailsAsNetwork) {
    // The body is compressed already, so identity keeps the server from packing it again, and only
    // the header names the encoding.
    const auto bomb = [](const QByteArray& compressed, const QByteArray& encoding) {
        return encoded(ScriptedResponse::Encoding::identity, compressed, encoding);
    };
    // The smallest size that must fail. With the limit at 64 MiB this is 67108864 + 1 = 67108865
    // bytes.
    const qint64 tooLarge = BodyDecoder::maxDecodedBytes + 1;
    // Blanks compress to very little, so the size on the wire gives no warning in the first two
    // cases and the limit has to hold for the decoded bytes. The plain case shows that it applies
    // without compression too.
    const struct {
        const char* name;
        ScriptedResponse response;
    } cases[] = {
        {"gzip bomb", bomb(test::gzipBlanks(tooLarge), "gzip")},
        {"brotli bomb", bomb(test::brotliBlanks(tooLarge), "br")},
        {"plain", ScriptedResponse::json(200, QByteArray(tooLarge, ' '))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue("/v1/thing", c.response);
        const auto error = failure(api.request("GET", QStringLiteral("/v1/thing")));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), QStringLiteral("network"));
    }
}

TEST_F(PipelineTest, ASendFailureIsLoggedAndFailsAsNetwork) {
    ScriptedResponse dropped;
    dropped.fault = ScriptedResponse::Fault::drop;
    // A default answer drops the repeat as well; a single queued one would be used up by the first
    // try.
    server.setDefault("/v1/account", dropped);   // Qt repeats a dropped GET once
    test::LogCapture log;

    const auto error = failure(api.request("GET", QStringLiteral("/v1/account")));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QStringLiteral("network"));
    EXPECT_EQ(error->message(), QStringLiteral("Could not reach Orvane Cloud. Check your connection."));
    EXPECT_TRUE(error->retryable());
    EXPECT_EQ(error->status(), 0);
    // One line for the whole call, even though the GET goes out twice.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("api: GET /v1/account could not be sent: ")))
        << log.lines().first().toStdString();
}

// The log line names the route but hides the invite id behind an ellipsis and leaves the query
// out, whether the query came through the options or was written into the path.
TEST_F(PipelineTest, TheSendFailureLineCarriesNoSecrets) {
    ScriptedResponse dropped;
    dropped.fault = ScriptedResponse::Fault::drop;
    struct Case {
        QByteArray method;
        QString path;
        // The path alone, since the server looks up its answers without the query.
        QByteArray served;
        QString logged;
    };
    const Case cases[] = {
        {"GET", QStringLiteral("/v1/shares/invites/inv_SECRET1"), "/v1/shares/invites/inv_SECRET1",
         QStringLiteral("api: GET /v1/shares/invites/… could not be sent: ")},
        {"POST", QStringLiteral("/v1/shares/invites/inv_SECRET1/accept"), "/v1/shares/invites/inv_SECRET1/accept",
         QStringLiteral("api: POST /v1/shares/invites/…/accept could not be sent: ")},
        {"GET", QStringLiteral("/v1/kb?q=SECRET2"), "/v1/kb", QStringLiteral("api: GET /v1/kb could not be sent: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged.toStdString());
        server.setDefault(c.served, dropped);
        test::LogCapture log;
        // The token goes into each case's query. The third path brings a query of its own as well,
        // and the logged route must still end at /v1/kb.
        failure(api.request(c.method, c.path, {.auth = false, .query = {{QStringLiteral("token"), QStringLiteral("SECRET3")}}}));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().startsWith(c.logged)) << log.lines().first().toStdString();
        // Covers the rest of the line too, where the text of the network error could quote the
        // whole URL.
        EXPECT_FALSE(log.contains(QStringLiteral("SECRET")));
    }
}

// An error is typed from its status and its coded body together. An empty 404 means that the route
// is missing, while a 404 coded not_found comes from a route that exists and only lacks the item.
TEST_F(PipelineTest, TypesUnsuccessfulAnswers) {
    using Predicate = bool (ApiException::*)() const;
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        const char* code;
        bool retryable;
        Predicate predicate;
        // What the predicate must give; false pins down a near miss, such as a 500 that is no
        // missing route.
        bool holds;
        // Optional, and when set it must hold; a false result cannot be expected through it.
        Predicate alsoHolds = nullptr;
    };
    // Without a coded body the status decides: 429 becomes rate_limited, and 429 and 500 are
    // retryable while 404 is not. The 503 carries the retryable flag in its body. Both attachment
    // cases are isAttachmentTooLarge, but only the 413 is attachmentTooManyBytes.
    const Case cases[] = {
        {"429 html", 429, "<html>slow down</html>", "rate_limited", true, &ApiException::isRateLimited, true},
        {"500 html", 500, "<html>oops</html>", "unknown", true, &ApiException::isRouteMissing, false},
        {"404 empty", 404, "", "unknown", false, &ApiException::isRouteMissing, true},
        {"404 not_found", 404, R"({"error":{"code":"not_found","message":"Gone."}})", "not_found", false,
         &ApiException::isRouteMissing, false},
        {"413 attachment", 413, R"({"error":{"code":"attachment_too_large"}})", "attachment_too_large", false,
         &ApiException::attachmentTooManyBytes, true, &ApiException::isAttachmentTooLarge},
        {"400 attachment", 400, R"({"error":{"code":"attachment_too_large"}})", "attachment_too_large", false,
         &ApiException::attachmentTooManyBytes, false, &ApiException::isAttachmentTooLarge},
        {"503 retryable", 503, R"({"error":{"code":"busy","retryable":true}})", "busy", true,
         &ApiException::isRateLimited, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue("/v1/thing", ScriptedResponse::json(c.status, c.body));
        const auto error = failure(api.request("GET", QStringLiteral("/v1/thing")));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), QLatin1String(c.code));
        EXPECT_EQ(error->retryable(), c.retryable);
        EXPECT_EQ(error->status(), c.status);
        // Calls through a pointer to member; the outer parentheses are needed because the call
        // binds tighter than the .* operator.
        EXPECT_EQ(((*error).*c.predicate)(), c.holds);
        if (c.alsoHolds) {
            EXPECT_TRUE(((*error).*c.alsoHolds)());
        }
    }
    server.enqueue("/v1/thing", ScriptedResponse::json(402, R"({"error":{"code":"insufficient_balance",
        "details":{"short_cents":250.9}}})"));
    const auto wallet = failure(api.request("POST", QStringLiteral("/v1/thing")));
    ASSERT_TRUE(wallet);
    EXPECT_TRUE(wallet->isInsufficientBalance());
    // The fraction is cut off, not rounded: 250.9 gives 250, where rounding would give 251.
    EXPECT_EQ(wallet->shortCents(), 250);
}

// The listeners must have run by the time the failure reaches the caller, since the counts are
// read straight after it without waiting. The three queued answers are used up in order: 426, then
// 403, then 400.
TEST_F(PipelineTest, TellsItsListenersBeforeFailing) {
    std::optional<ApiException> updateSeen;
    int updates = 0;
    int unverified = 0;
    // Kept so that the connection can be cut before the third call.
    const auto updateHeard = QObject::connect(&api, &RozorOdiveApi::updateRequired, &api, [&](const ApiException& error) {
        ++updates;
        updateSeen = error;
    });
    QObject::connect(&api, &RozorOdiveApi::emailNotVerified, &api, [&] { ++unverified; });
    ScriptedResponse tooOld;
    tooOld.status = 426;
    server.enqueue("/v1/account", tooOld);
    server.enqueue("/v1/account", ScriptedResponse::json(403, R"({"error":{"code":"email_not_verified"}})"));
    server.enqueue("/v1/account", ScriptedResponse::json(400, R"({"error":{"code":"app_too_old"}})"));

    const auto first = failure(api.request("GET", QStringLiteral("/v1/account")));
    ASSERT_TRUE(first && updateSeen);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(unverified, 0);
    // A bare 426 has no code to read, so the update is recognised by its status. The third answer
    // is the reverse: a plain 400 recognised by its code, app_too_old.
    EXPECT_EQ(updateSeen->code(), QStringLiteral("unknown"));
    EXPECT_EQ(updateSeen->status(), 426);
    EXPECT_TRUE(first->isUpdateRequired());

    const auto second = failure(api.request("GET", QStringLiteral("/v1/account")));
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isEmailNotVerified());
    EXPECT_EQ(unverified, 1);
    EXPECT_EQ(updates, 1);

    // With no listener left the call must still fail with the same typed error, so the exception
    // does not depend on the signal being heard.
    QObject::disconnect(updateHeard);
    const auto third = failure(api.request("GET", QStringLiteral("/v1/account")));
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->isUpdateRequired());
    EXPECT_EQ(updates, 1);
}

// The code is a number where text is expected. Such an answer is not typed as a service error, so
// no ApiException is built and no listener is told.
TEST_F(PipelineTest, AWronglyTypedErrorObjectIsADecodingFault) {
    server.enqueue("/v1/account", ScriptedResponse::json(400, R"({"error":{"code":5,"message":"x"}})"));
    int updates = 0;
    QObject::connect(&api, &RozorOdiveApi::updateRequired, &api, [&](const ApiException&) { ++updates; });
    // Runs the call directly, because failure() looks for an ApiException and this must be a
    // DecodingFault.
    EXPECT_THROW(test::run(api.request("GET", QStringLiteral("/v1/account"))), DecodingFault);
    EXPECT_EQ(updates, 0);
}

TEST_F(PipelineTest, SendsTheFixedHeadersTokenKeyAndBody) {
    identify();
    // The client is built with the fixture, before identify() puts the fixed platform in place, so
    // its user agent has to be built again here.
    api.refreshUserAgent();
    server.setDefault("/v1/account", ScriptedResponse::json(200, "{}"));

    get(QStringLiteral("/v1/account"));
    EXPECT_EQ(last().header("accept"), "application/json");
    // Only gzip is offered, although a brotli answer would be decoded as well.
    EXPECT_EQ(last().header("accept-encoding"), "gzip");
    EXPECT_EQ(last().header("x-device-id"), platform.guid.toUtf8());
    // The platform reports "Windows 11 Version 23H2"; only the part before "Version" is sent.
    EXPECT_EQ(last().header("user-agent"), "Orvane Cloud/1.12.73 (Windows 11; desk-7)");
    EXPECT_FALSE(last().headers.contains("authorization"));   // no session yet
    EXPECT_FALSE(last().headers.contains("idempotency-key"));
    EXPECT_FALSE(last().headers.contains("content-type"));

    // The store has to be filled first, because restoreSession takes the session from there.
    test::run(api.tokenStore().write({QStringLiteral("access-1"), QStringLiteral("refresh-1"), std::nullopt}));
    ASSERT_TRUE(test::run(api.restoreSession()));
    get(QStringLiteral("/v1/account"));
    EXPECT_EQ(last().header("authorization"), "Bearer access-1");
    get(QStringLiteral("/v1/account"), {.auth = false});
    EXPECT_FALSE(last().headers.contains("authorization"));

    const QString key = RozorOdiveApi::newIdempotencyKey();
    // An explicit bearer wins over the session's access-1 for this one call.
    test::run(api.requestOnce("POST", QStringLiteral("/v1/account"),
                              {.bearer = QStringLiteral("other-2"), .body = object(R"({"name":"Ädä","n":1})"),
                               .idempotencyKey = key}));
    EXPECT_EQ(last().method, "POST");
    EXPECT_EQ(last().header("authorization"), "Bearer other-2");
    EXPECT_EQ(last().header("idempotency-key"), key.toUtf8());
    EXPECT_EQ(last().header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(QJsonDocument::fromJson(last().body).object(), object(R"({"name":"Ädä","n":1})"));
    // Pins the compact form, with no spaces or line breaks, which the comparison as objects above
    // cannot see.
    EXPECT_EQ(last().body, QJsonDocument(object(R"({"name":"Ädä","n":1})")).toJson(QJsonDocument::Compact));
}

// An origin is scheme, host and port together. The token, the device id and the idempotency key
// are dropped at the first hop that leaves it and stay dropped for the rest of the chain.
TEST_F(PipelineTest, RedirectsKeepTheCredentialsAndIdempotencyKeyOnlyWithinTheOrigin) {
    identify();
    test::run(api.tokenStore().write({QStringLiteral("access-1"), QStringLiteral("refresh-1"), std::nullopt}));
    test::run(api.restoreSession());
    // Listens on a port of its own, which is enough to make it another origin.
    test::ScriptedServer other;
    const QByteArray here = server.url().toEncoded();
    const QByteArray there = other.url().toEncoded();
    // Reaches the same server under another host name. Origins are compared as written, not by
    // where they lead, so this counts as foreign.
    const QByteArray byName = "http://localhost:" + QByteArray::number(server.port());
    server.setDefault("/landing", ScriptedResponse::json(200, R"({"landed":true})"));
    other.setDefault("/landing", ScriptedResponse::json(200, R"({"landed":true})"));
    // The middle of the last case: from server to other and back to server. Looking only at where
    // the chain started and ended would wrongly restore the credentials.
    other.setDefault("/hop", redirect(307, here + "/landing"));

    struct Case {
        const char* name;
        QByteArray location;
        // The server that must receive the final request; the "another host" case lands on the
        // first server again.
        test::ScriptedServer* landing;
        bool keeps;
    };
    const Case cases[] = {
        {"same origin", here + "/landing", &server, true},
        {"relative", "/landing", &server, true},
        {"another port", there + "/landing", &other, false},
        {"another host", byName + "/landing", &server, false},
        {"back home through another origin", there + "/hop", &server, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue("/v1/account", redirect(302, c.location));
        // A GET stays a GET through a 302 or a 307, so the cases differ only in where they lead.
        EXPECT_EQ(get(QStringLiteral("/v1/account"), {.idempotencyKey = QStringLiteral("idem_1")}),
                  object(R"({"landed":true})"));
        const auto& landed = c.landing->requests().constLast();
        EXPECT_EQ(landed.path(), "/landing");
        EXPECT_EQ(landed.headers.contains("authorization"), c.keeps);
        EXPECT_EQ(landed.headers.contains("x-device-id"), c.keeps);
        EXPECT_EQ(landed.headers.contains("idempotency-key"), c.keeps);
        // Says nothing about the user or the device, so it goes along to every landing.
        EXPECT_EQ(landed.header("accept"), "application/json");
    }
}

// 307 and 308 repeat the method and the body, so following them here would hand the password to
// another origin. The call fails instead, and the log gives the reason.
TEST_F(PipelineTest, ARedirectThatWouldCarryTheBodyToAnotherOriginFailsAsNetwork) {
    test::ScriptedServer other;
    other.setDefault("/landing", ScriptedResponse::json(200, "{}"));
    const QByteArray there = other.url().toEncoded() + "/landing";
    for (const int status : {307, 308}) {
        SCOPED_TRACE(status);
        test::LogCapture log;
        server.enqueue("/v1/auth/login", redirect(status, there));
        const auto error = failure(api.request("POST", QStringLiteral("/v1/auth/login"),
                                               {.auth = false, .body = object(R"({"password":"hunter2"})")}));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), QStringLiteral("network"));
        EXPECT_TRUE(log.contains(QStringLiteral("would resend the body")));
    }
    // Nothing at all reached the other origin, not even a request stripped of its body.
    EXPECT_TRUE(other.requests().isEmpty());
    // Without a body there is nothing to leak: the redirect is followed.
    server.enqueue("/v1/thing", redirect(307, there));
    test::run(api.request("POST", QStringLiteral("/v1/thing")));
    ASSERT_EQ(other.requests().size(), 1);
    // 307 keeps the method even when there is no body to carry.
    EXPECT_EQ(other.requests().constLast().method, "POST");
}

TEST_F(PipelineTest, ARedirectFromHttpsToHttpIsNotFollowed) {
    // A complete answer written out by hand: the blank line ends the headers, and content-length 0
    // tells the client not to wait for a body.
    test::TlsServer secure("HTTP/1.1 302 Found\r\nlocation: " + server.url().toEncoded() +
                           "/landing\r\ncontent-length: 0\r\n\r\n");
    server.setDefault("/landing", ScriptedResponse::json(200, R"({"landed":true})"));
    // Replaces the base URL from SetUp; the plain server now serves only as the redirect's target.
    pointAt(secure.url());
    test::LogCapture log;

    const auto error = failure(api.request("GET", QStringLiteral("/v1/account")));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QStringLiteral("network"));
    // The https leg itself worked: the refusal is the client's.
    EXPECT_EQ(secure.requestLines(), QByteArrayList{"GET /v1/account HTTP/1.1"});
    EXPECT_TRUE(log.contains(QStringLiteral("a redirect from https to http was refused"))) << log.lines().join(u'\n').toStdString();
    // Its landing route would have answered, so an empty list shows that the plain-text leg was
    // never tried.
    EXPECT_TRUE(server.requests().isEmpty());
}

// URL handling resolves dot segments, so /v1/shares/invites/../accept would silently become
// /v1/shares/accept, another operation. Escaped dots such as %2E%2E or .%2e mean the same and are
// refused as well.
TEST_F(PipelineTest, APathWithADotSegmentIsRefusedBeforeAnythingIsSent) {
    // This is where the first path would land if its dots were resolved. Scripting an answer makes
    // such a slip show up as a successful call.
    server.setDefault("/v1/shares/accept", ScriptedResponse::json(200, "{}"));
    server.setDefault("/v1/shares/invites/a..b", ScriptedResponse::json(200, R"({"ok":true})"));
    const QString refused[] = {
        QStringLiteral("/v1/shares/invites/../accept"),
        QStringLiteral("/v1/shares/invites/%2E%2E/accept"),
        QStringLiteral("/v1/shares/invites/.%2e/accept"),
        QStringLiteral("/v1/shares/invites/./../accept"),
        QStringLiteral("/v1/shares/invites/.."),
        QStringLiteral("/v1/shares/./accept?x=1"),
    };
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        test::LogCapture log;
        const auto error = failure(api.request("POST", path));
        ASSERT_TRUE(error);
        // Not network: the refusal is the client's own, and as the same path would be refused
        // again, it is not retryable.
        EXPECT_EQ(error->code(), QStringLiteral("unknown"));
        EXPECT_EQ(error->status(), 0);
        EXPECT_FALSE(error->retryable());
        EXPECT_FALSE(error->isRouteMissing());
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("api: POST /v1/shares/"))) << log.lines().first().toStdString();
    }
    EXPECT_TRUE(server.requests().isEmpty());
    // Dots inside a segment, and in the query, are no segment of their own.
    EXPECT_EQ(get(QStringLiteral("/v1/shares/invites/a..b"), {.query = {{QStringLiteral("path"), QStringLiteral("../x")}}}),
              object(R"({"ok":true})"));
    // In the query the dots are plain data and stay as they are; only the slash is escaped.
    EXPECT_EQ(last().target, "/v1/shares/invites/a..b?path=..%2Fx");
}

// 303 asks for a GET, and clients by long custom treat a 302 after a POST the same way; both drop
// the body. 307 and 308 repeat the request unchanged.
TEST_F(PipelineTest, RedirectsChangeAPostToAGetOnlyWhereHttpSaysSo) {
    server.setDefault("/landing", ScriptedResponse::json(200, "{}"));
    const struct {
        int status;
        QByteArray method;
        QByteArray body;
    } cases[] = {{303, "GET", ""}, {302, "GET", ""}, {307, "POST", R"({"a":1})"}, {308, "POST", R"({"a":1})"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        server.enqueue("/v1/thing", redirect(c.status, "/landing"));
        test::run(api.request("POST", QStringLiteral("/v1/thing"), {.body = object(R"({"a":1})")}));
        EXPECT_EQ(last().path(), "/landing");
        EXPECT_EQ(last().method, c.method);
        EXPECT_EQ(last().body, c.body);
        // A GET made from a POST must also lose the content-type, which would describe a body that
        // is no longer there.
        EXPECT_EQ(last().headers.contains("content-type"), !c.body.isEmpty());
    }
}

TEST(IdempotencyKey, TimeFromTheClockThenFourRandomNumbers) {
    TestClock clock;
    // Milliseconds times 1000 gives microseconds, written in base 36. A clock at 1000 ms gives
    // 1000000, which is "lfls".
    const QString time = QStringLiteral("idem_") + QString::number(clock.nowMs() * 1000, 36);
    const QString first = RozorOdiveApi::newIdempotencyKey();
    const QString second = RozorOdiveApi::newIdempotencyKey();
    static const QRegularExpression shape(QStringLiteral("^idem_[0-9a-z]+$"));
    for (const auto& key : {first, second}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(shape.match(key).hasMatch());
        EXPECT_TRUE(key.startsWith(time));
        // Four numbers below 2^32 take 1 to 7 base-36 digits each.
        EXPECT_GE(key.size() - time.size(), 4);
        // 28 is 4 times 7. 36^6 is 2176782336, below 2^32 = 4294967296, so a number can need a
        // seventh digit, but never an eighth.
        EXPECT_LE(key.size() - time.size(), 28);
    }
    // Both keys begin with the same time, so the random part alone has to tell them apart.
    EXPECT_NE(first, second);
}
