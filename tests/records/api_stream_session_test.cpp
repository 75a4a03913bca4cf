/*
 * Checks values that two API records derive from the service's JSON: the gateway URL of a stream
 * session and the file path of a screenshot. The loopback rule is tested first on plain strings
 * and then through a session, so a failure in the second test alone points at the session rather
 * than the rule. Building a record from a malformed answer succeeds; the fault comes when the bad
 * field is read.
 */
#include "records/api_screenshot.h"
#include "records/api_stream_session.h"

#include "support/json_text.h"

#include <gtest/gtest.h>

// The port comes from the advertised URL and not from the base, so 8787 survives a base on 8443.
// The URL comes back untouched when its host is not loopback, when its port is malformed, or when
// the base is empty, unparsable or itself loopback.
TEST(RewriteLoopback, SwapsOnlyLoopbackHostsAndOnlyForARemoteBase) {
    struct Case { const char* url; const char* base; const char* expected; };
    const Case cases[] = {
        {"wss://localhost:9443/gw/s1?x=1", "https://api.orvane.example", "wss://api.orvane.example:9443/gw/s1?x=1"},
        {"ws://127.0.0.1:8787/v1/gw", "https://api.orvane.example:8443/", "ws://api.orvane.example:8787/v1/gw"},
        {"ws://[::1]:8787/gw", "http://10.0.0.5:8080", "ws://10.0.0.5:8787/gw"},
        {"wss://gw.orvane.example/s1", "https://api.orvane.example", "wss://gw.orvane.example/s1"},
        {"ws://localhost:8787/gw", "http://127.0.0.1:8787", "ws://localhost:8787/gw"},
        {"ws://localhost:8787/gw", "http://localhost", "ws://localhost:8787/gw"},
        {"ws://localhost:8787/gw", "not a url", "ws://localhost:8787/gw"},
        {"ws://localhost:8787/gw", "", "ws://localhost:8787/gw"},
        {"ws://localhost:bad/gw", "https://api.orvane.example", "ws://localhost:bad/gw"},
        {"ws://127.0.0.2/gw", "https://api.orvane.example", "ws://127.0.0.2/gw"},
        // The rest of the text stays exactly as sent; only the host is swapped.
        {"wss://localhost:9443/g%7e/%2F?x=%41&y=a+b#f", "https://api.orvane.example",
         "wss://api.orvane.example:9443/g%7e/%2F?x=%41&y=a+b#f"},
        {"WS://localhost/gw", "https://api.orvane.example", "WS://api.orvane.example/gw"},
        {"ws://t@localhost:1/gw", "https://api.orvane.example", "ws://t@api.orvane.example:1/gw"},
        {"ws://localhost:1/gw", "http://[2001:db8::1]:8080/", "ws://[2001:db8::1]:1/gw"},
        {"ws://localhost:1/gw", "http://u@api.orvane.example:8080", "ws://api.orvane.example:1/gw"},
        // Loopback names match exactly as written.
        {"ws://LOCALHOST:8787/gw", "https://api.orvane.example", "ws://LOCALHOST:8787/gw"},
        {"ws://[::1]:8787/gw", "http://[::1]:8080", "ws://[::1]:8787/gw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + std::string(" against ") + c.base);
        EXPECT_EQ(ApiStreamSession::rewriteLoopback(QString::fromUtf8(c.url), QString::fromUtf8(c.base)),
                  QString::fromUtf8(c.expected));
    }
}

TEST(ApiStreamSessionTest, GatewayUrlTakesTheServiceHostAndKeepsTheAdvertisedOne) {
    const ApiStreamSession session(json(R"({"session_id": "s1", "ticket": "t", "gateway_url": "wss://localhost:9000/gw"})"));
    EXPECT_EQ(session.gatewayUrl(QStringLiteral("https://api.orvane.example/")), "wss://api.orvane.example:9000/gw");
    // Read after gatewayUrl() to show that the rewrite leaves the stored URL alone.
    EXPECT_EQ(session.advertisedGatewayUrl(), "wss://localhost:9000/gw");
    EXPECT_EQ(session.sessionId(), "s1");
    EXPECT_EQ(session.ticket(), "t");
}

// The id is present but a number, the other two keys are absent; both count as a fault, not as an
// empty text.
TEST(ApiStreamSessionTest, RequiredTextsFault) {
    const ApiStreamSession session(json(R"({"session_id": 5})"));
    EXPECT_THROW(session.sessionId(), DecodingFault);
    EXPECT_THROW(session.ticket(), DecodingFault);
    EXPECT_THROW(session.gatewayUrl(QStringLiteral("https://api.orvane.example")), DecodingFault);
}

TEST(ApiStreamSessionTest, IceServersAreHandedOnWhole) {
    const ApiStreamSession session(
        json(R"({"ice_servers": [{"urls": ["stun:a"]}, {"urls": "turn:b", "username": "u", "credential": "c"}]})"));
    const auto servers = session.iceServers();
    ASSERT_EQ(servers.size(), 2);
    EXPECT_EQ(servers[1].value(QLatin1String("credential")).toString(), "c");

    // Null means no servers, but an object in place of the list faults, and so does one entry that
    // is not an object, even beside a good one.
    EXPECT_TRUE(ApiStreamSession(json(R"({"ice_servers": null})")).iceServers().isEmpty());
    EXPECT_THROW(ApiStreamSession(json(R"({"ice_servers": {}})")).iceServers(), DecodingFault);
    EXPECT_THROW(ApiStreamSession(json(R"({"ice_servers": [{}, "stun:a"]})")).iceServers(), DecodingFault);
}

// A parsed, non-empty parameter is percent-decoded and ends at the next "&". If it is empty or the
// URL does not parse, everything after "path=" is taken raw, which is why "&other=1" becomes a
// path. The filename is what follows the last slash.
TEST(ApiScreenshotPath, DecodedQueryParameterElseRawRest) {
    struct Case { const char* url; const char* path; const char* filename; };
    const Case cases[] = {
        {"https://x.io/files?path=%2Fsdcard%2FPictures%2Fshot%201.png&k=v", "/sdcard/Pictures/shot 1.png", "shot 1.png"},
        {"https://x.io/files?path=shot.png", "shot.png", "shot.png"},
        {"https://x.io/files?path=&other=1", "&other=1", "&other=1"},
        {"%%bad url path=/a/b.png&x=1", "/a/b.png&x=1", "b.png&x=1"},
        {"https://x.io/files?path=/a/b c.png&k=1", "/a/b c.png", "b c.png"},
        {"https://x.io/files?name=a.png", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        QJsonObject answer;
        answer.insert(QLatin1String("url"), QString::fromUtf8(c.url));
        const ApiScreenshot shot(answer);
        EXPECT_EQ(shot.path(), QString::fromUtf8(c.path));
        EXPECT_EQ(shot.filename(), QString::fromUtf8(c.filename));
    }
}
