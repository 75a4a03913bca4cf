/*
 * Tests the reconnecting realtime channel first through its pure decisions (the step after a
 * close, the length of a backoff, the event read from a JSON message), then as a whole against
 * local servers. In the socket tests the handlers append words to `trail`, events go to `events`
 * and the test's own probes to `probesSeen`, so order is checked by comparing lists. Backoffs run
 * on a clock the test moves by hand, which lets a test stop one millisecond short and then take
 * the last step. Most socket tests open the channel, wait until a probe has come back, and only
 * then provoke a close or push frames.
 */
#include "fake_gateway.h"
#include "task_outcome.h"

#include "records/wire_rules.h"
#include "site.h"
#include "stream/realtime_socket_channel.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/silent_server.h"
#include "support/standin_fixture.h"
#include "support/test_clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using stream_test::Outcome;

namespace {

using CloseStep = RealtimeSocketChannel::CloseStep;
using Then = CloseStep::Then;

// ---- the close table and the backoff ---------------------------------------------------------

struct CloseCase {
    const char* name;
    // Code and reason are both absent when the connection ended without a close frame. A code can
    // also come without a reason, as in one of the 4401 rows.
    std::optional<int> code;
    std::optional<QString> reason;
    // Three facts about the socket that closed: whether its token went in the address, whether a
    // frame had arrived, and whether the service had confirmed the authentication. For a 4401 they
    // tell a fresh frame-mode socket, which may try the query at once, from one that needs a new
    // token after a backoff.
    bool queryMode;
    bool frameArrived;
    bool authConfirmed;
    CloseStep expected;
};

// The reason text is weighed before the flags. "authentication timeout" and "not accepted" come
// with the same code and the same three flags, yet the first waits for a backoff and the second
// redials at once with the token in the query. Letter case does not count: "Session REVOKED" still
// stops the channel.
TEST(RealtimeCloseTable, DecidesTheNextStepInOrder) {
    const CloseCase cases[] = {
        {"revoked in any case", 4401, "Session REVOKED", true, true, true, {.then = Then::stop}},
        {"auth frame not first", 4401, "auth must be the First Message", true, false, false,
         {.then = Then::atOnce, .queryToken = false, .confirmAuth = true}},
        {"authentication timeout", 4401, "authentication timeout", false, false, false, {.then = Then::afterBackoff}},
        {"refused in query mode", 4401, "invalid token", true, false, false,
         {.then = Then::afterBackoff, .refreshToken = true, .queryToken = false}},
        {"refused after a frame", 4401, "invalid token", false, true, false,
         {.then = Then::afterBackoff, .refreshToken = true, .queryToken = false}},
        {"refused after a confirmed auth", 4401, "invalid token", false, false, true,
         {.then = Then::afterBackoff, .refreshToken = true, .queryToken = false}},
        {"fresh frame socket refused", 4401, "not accepted", false, false, false, {.then = Then::atOnce, .queryToken = true}},
        {"fresh frame socket refused without reason", 4401, std::nullopt, false, false, false,
         {.then = Then::atOnce, .queryToken = true}},
        {"token expired", 1001, "Token Expired", false, true, true, {.then = Then::atOnce, .refreshToken = true}},
        {"going away", 1001, "service reset", false, true, true, {.then = Then::afterBackoff}},
        {"try again later", 1013, "busy", false, true, true, {.then = Then::afterBackoff, .atLeast = 30s}},
        // Qt 6.4 hands a received 1013 over as 1002 with a reason of its own.
        {"try again later as Qt reads it", 1002, "Invalid close code 1002 detected.", false, true, true,
         {.then = Then::afterBackoff, .atLeast = 30s}},
        {"normal close", 1000, "", false, true, true, {.then = Then::afterBackoff}},
        {"no close frame", std::nullopt, std::nullopt, false, true, true, {.then = Then::afterBackoff}},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared inside EXPECT_TRUE, so a failure prints neither step: the traced name is what
        // tells the rows apart.
        EXPECT_TRUE(RealtimeSocketChannel::afterClose(c.code, c.reason, c.queryMode, c.frameArrived, c.authConfirmed) == c.expected);
    }
}

// The wait is one second doubled for each failure and capped at thirty, raised to the floor if
// that is longer, with the jitter added last. 4 failures give 16000 ms; 5 would give 32000 and are
// held at 30000; a jitter of 249 then makes 30249, so the cap does not bound the sum.
TEST(RealtimeBackoff, DoublesFromOneSecondUpToThirtyWithJitterAndFloor) {
    struct Case {
        // A count below zero is treated as zero: -3 gives the first wait, 1000 ms.
        int failures;
        std::chrono::milliseconds atLeast;
        // Only 0 to 249 ms of it ever counts in these rows: 999 adds 249 and gives 1249 ms, and -5
        // adds nothing.
        int jitter;
        std::chrono::milliseconds expected;
    };
    // The floor replaces a shorter wait and is not added to it: 5 failures with a floor of 30 s
    // still give 30000 ms.
    const Case cases[] = {
        {0, 0ms, 0, 1000ms},      {1, 0ms, 0, 2000ms},       {4, 0ms, 0, 16000ms},     {5, 0ms, 0, 30000ms},
        {9, 0ms, 249, 30249ms},   {0, 30s, 0, 30000ms},      {0, 30s, 249, 30249ms},   {-3, 0ms, 0, 1000ms},
        {0, 0ms, 999, 1249ms},    {0, 0ms, -5, 1000ms},      {5, 30s, 0, 30000ms},     {5, 30s, 249, 30249ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        EXPECT_EQ(RealtimeSocketChannel::backoff(c.failures, c.atLeast, c.jitter), c.expected);
    }
}

TEST(RealtimeEndpoint, DropsOneTrailingSlash) {
    Site::overrideForTests({.serviceBaseUrl = {}, .realtimeUrl = "wss://rt.example/v1/", .webBase = {}});
    EXPECT_EQ(RealtimeSocketChannel::endpoint(), "wss://rt.example/v1");
    // The override outlives the test, so it is put back here. The check above is an EXPECT, which
    // lets this line run even when it fails.
    Site::overrideForTests({});
}

// ---- parsing ----------------------------------------------------------------------------------

RealtimeEvent parsed(const char* json) { return parseRealtimeEvent(QJsonDocument::fromJson(json).object()); }

// Each std::get checks the kind as well: it throws if the message was parsed into another
// alternative, and that fails the test.
TEST(RealtimeEventParse, ReadsEachKindWithItsDefaults) {
    const auto state = std::get<DeviceStateEvent>(parsed(R"({"type":"device.state","seq":7.9,"at":"x","device_id":"p","state":"online"})"));
    // Fractions are cut off, not rounded: a seq of 7.9 reads as 7, and a pct of 95.6 below as 95.
    EXPECT_EQ(state.seq, 7);
    EXPECT_EQ(state.deviceId, "p");
    EXPECT_FALSE(state.cause);
    const auto progress = std::get<DeviceProgressEvent>(parsed(R"({"type":"device.progress","device_id":"p","pct":95.6})"));
    EXPECT_EQ(progress.pct, 95);
    EXPECT_EQ(progress.step, "");
    const auto notification = std::get<NotificationEvent>(parsed(R"({"type":"notification"})"));
    EXPECT_EQ(notification.notificationId, "");
    EXPECT_TRUE(notification.payload.isEmpty());
    const auto billing = std::get<BillingEvent>(parsed(R"({"type":"billing","kind":"subscription.renewed"})"));
    EXPECT_EQ(billing.deviceId, "");
    // A type the parser does not know is no fault. It comes out as an UnknownEvent with the whole
    // message in `raw`, which the probes further down rely on.
    const auto unknown = std::get<UnknownEvent>(parsed(R"({"type":"notifications.read","ids":["a"]})"));
    EXPECT_EQ(unknown.type, "notifications.read");
    EXPECT_TRUE(unknown.raw.contains("ids"));
}

TEST(RealtimeEventParse, MetricsReadCpuAsAShareAndStorageInGigabytes) {
    struct Case {
        const char* json;
        double cpu;
        std::optional<double> storageGb;
    };
    // Bytes are divided by 1024 three times: 68719476736 gives 64. When `storage_bytes` is no
    // number, `storage_gb` is used instead, and if that is no number either, the result is no
    // value and not a fault.
    const Case cases[] = {
        {R"({"cpu":85})", 0.85, std::nullopt},
        {R"({"cpu":0.4})", 0.4, std::nullopt},
        {R"({"cpu":250})", 1.0, std::nullopt},
        {R"({"storage_bytes":68719476736})", 0, 64.0},
        {R"({"storage_bytes":"lots","storage_gb":12.5})", 0, 12.5},
        {R"({"storage_gb":"12"})", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // The rows hold only the measured fields; the type and device id they share are added
        // here.
        QJsonObject message = QJsonDocument::fromJson(c.json).object();
        message.insert("type", "device.metrics");
        message.insert("device_id", "p");
        const auto metrics = std::get<DeviceMetricsEvent>(parseRealtimeEvent(message));
        EXPECT_DOUBLE_EQ(metrics.cpu, c.cpu);
        EXPECT_EQ(metrics.storageGb, c.storageGb);
        EXPECT_FALSE(metrics.fpsProduced);
    }
}

// How strict the parser is depends on the field: `fps_produced` given as text is a fault, while
// `storage_gb` given as text, in the test above, merely reads as no value.
TEST(RealtimeEventParse, AMissingRequiredFieldOrAWrongKindIsAFault) {
    for (const char* json : {R"({"type":"device.state","state":"online"})", R"({"type":"device.progress","device_id":5})",
                             R"({"type":"device.metrics","device_id":"p","fps_produced":"60"})",
                             R"({"type":"notification","payload":[1]})", R"({"type":7})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(parsed(json), DecodingFault);
    }
}

// ---- against the stand-in ---------------------------------------------------------------------

// One line per event, so that a failing comparison shows everything that arrived.
QStringList describe(const QList<RealtimeEvent>& events) {
    QStringList lines;
    for (const RealtimeEvent& event : events) {
        // The visitor is a generic lambda, so it is compiled once for each kind of event, and `if
        // constexpr` keeps only the branch that fits. The other branches may therefore name
        // members this kind lacks.
        lines.append(std::visit(
            [](const auto& e) -> QString {
                using Kind = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<Kind, DeviceStateEvent>) {
                    return QStringLiteral("state %1 %2 #%3").arg(e.deviceId, e.state).arg(e.seq);
                } else if constexpr (std::is_same_v<Kind, DeviceProgressEvent>) {
                    return QStringLiteral("progress %1 %2 %3% #%4").arg(e.deviceId, e.step).arg(e.pct).arg(e.seq);
                } else if constexpr (std::is_same_v<Kind, DeviceMetricsEvent>) {
                    return QStringLiteral("metrics %1").arg(e.deviceId);
                } else if constexpr (std::is_same_v<Kind, NotificationEvent>) {
                    // An empty id leaves two spaces in a row, which is why an expected line reads
                    // "notification  b".
                    return QStringLiteral("notification %1 %2").arg(e.notificationId, e.kind);
                } else if constexpr (std::is_same_v<Kind, BillingEvent>) {
                    return QStringLiteral("billing %1").arg(e.kind);
                } else {
                    // Takes each kind not named above and compiles only if that kind has a `type`
                    // member, so a new kind without one stops the build until it gets a branch.
                    return e.type;
                }
            },
            event));
    }
    return lines;
}

// Wraps a token that is already there in the task the token handler has to return. The parameter
// is taken by value, so the coroutine keeps its own copy whatever becomes of the caller's string.
QCoro::Task<std::optional<QString>> given(std::optional<QString> token) { co_return token; }

class RealtimeOnStandin : public test::StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        Site::overrideForTests({.serviceBaseUrl = {}, .realtimeUrl = standin().realtimeUrl().toString(), .webBase = {}});
        token = signIn();
    }
    // Disposes the channel while the lists its handlers write to still exist, and waits for that
    // to finish. A test that has already reset its channel skips this step. The address override
    // goes last, once no channel can dial.
    void TearDown() override {
        if (channel) test::run(channel->dispose());
        channel.reset();
        Site::overrideForTests({});
    }

    QString signIn() {
        QNetworkRequest request(standin().url().resolved(QUrl("/v1/auth/login")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject body{{"email", "demo@orvane.example"}, {"password", "demo-password"}};
        std::unique_ptr<QNetworkReply> reply(network_.post(request, QJsonDocument(body).toJson()));
        // The request is asynchronous, so the wait has to keep the event loop turning. A login
        // without a token in its answer returns an empty string, since a missing JSON member reads
        // as one.
        EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        return QJsonDocument::fromJson(reply->readAll()).object().value("access_token").toString();
    }

    // Puts the handlers and slots in place before connect() starts, so that not even the first
    // report is missed, and returns while the channel's loop is still running.
    void open() {
        RealtimeChannel::Handlers handlers;
        handlers.onConnectionChanged = [this](bool connected) { trail.append(connected ? "connected" : "disconnected"); };
        handlers.onReconnected = [this] { trail.append("reconnected"); };
        handlers.onRevoked = [this] { trail.append("revoked"); };
        handlers.token = [this](bool forceRefresh) {
            // Only the wording records whether a refresh was asked for: the answer is the current
            // `token` either way. It is read at each request, so a test may change it before
            // opening.
            trail.append(forceRefresh ? "token refresh" : "token");
            return given(token);
        };
        channel = std::make_unique<RealtimeSocketChannel>(std::move(handlers), clock, [this](int, int) { return jitter; });
        QObject::connect(channel.get(), &RealtimeChannel::eventReceived, [this](const RealtimeEvent& event) {
            // Probes are the test's own: kept apart, so a late one never shows among the events.
            if (const auto* probe = std::get_if<UnknownEvent>(&event); probe && probe->type == u"probe") {
                // The marker tells the probes that wait for authentication from the final one.
                probesSeen.append(probe->raw.value("marker").toString());
            } else {
                events.append(event);
            }
        });
        QObject::connect(channel.get(), &RealtimeChannel::eventsClosed, [this] { trail.append("events closed"); });
        // Started but not awaited: the test goes on beside the loop, and `loop->done` and
        // `loop->error` tell later whether and how it ended.
        loop = stream_test::start(channel->connect());
    }

    // The stand-in sends events only once the socket has authenticated: probes go out until one
    // comes back. A probe's delivery count may still include a socket of the test before, which
    // the reset closes without waiting, so only a probe that reached this channel counts.
    bool waitAuthenticated() {
        // Each turn of the wait sends one more probe, so late ones may still arrive afterwards.
        // Once a probe has been seen this returns at once, so a test that opens a second channel
        // has to clear `probesSeen` first.
        return test::waitUntil([&] {
            if (!probesSeen.isEmpty()) return true;
            pushProbe(QStringLiteral("authenticated"));
            return false;
        });
    }
    void pushProbe(const QString& marker) {
        const QJsonObject body{{"event", QJsonObject{{"type", "probe"}, {"marker", marker}}}, {"account", "demo@orvane.example"}};
        standin().control("realtime/push", body);
    }
    // The events that arrived before a final probe, which the socket delivers after everything
    // pushed before it: the whole list, not a guess at when the last expected event is in.
    QStringList receivedUntilProbe() {
        // This marker differs from the one used while waiting for authentication, so a late probe
        // cannot end the wait early. A second call in the same test would find the first call's
        // marker and not wait.
        pushProbe(QStringLiteral("end"));
        if (!test::waitUntil([&] { return probesSeen.contains(QStringLiteral("end")); })) {
            // The extra line makes the caller's comparison fail and still shows what did arrive.
            return QStringList{QStringLiteral("(the final probe never came)")} + describe(events);
        }
        return describe(events);
    }
    bool waitFor(const QStringList& expected) {
        // Compares the whole trail and not its beginning: if the channel runs on past the expected
        // words between two looks, the wait can only time out. Use it for points where the channel
        // rests, such as a backoff waiting on the clock.
        return test::waitUntil([&] { return trail == expected; }, 20s);
    }
    QString trailText() const { return trail.join(", "); }
    // Sends frames exactly as given, as text or as base64 for binary, which a pushed event cannot
    // do. With `onConnect` they go out after each "auth.ok" and not right away.
    QJsonObject raw(const QJsonArray& frames, bool onConnect) {
        return standin().control("realtime/raw", QJsonObject{{"account", "demo@orvane.example"}, {"frames", frames}, {"on_connect", onConnect}});
    }

    // Members are destroyed in reverse order, so the clock, the log and the lists, declared before
    // `channel`, outlive it and the handlers that write to them.
    TestClock clock;
    test::LogCapture log;
    QString token;
    // Milliseconds added to a backoff. It is read when the channel asks for it, so a test may set
    // it after open() but must do so before the close that starts the wait.
    int jitter = 0;
    QStringList trail;
    QList<RealtimeEvent> events;
    QStringList probesSeen;
    std::unique_ptr<RealtimeSocketChannel> channel;
    std::shared_ptr<Outcome<void>> loop;

private:
    QNetworkAccessManager network_;
};

TEST_F(RealtimeOnStandin, ReportsConnectedBeforeAuthOkAndOnlyLaterConnectsCountAsReconnected) {
    open();
    // Connected is reported as the socket opens, before the service has confirmed anything.
    ASSERT_TRUE(test::waitUntil([&] { return trail.contains("connected"); }));
    // No "reconnected" yet: that word belongs to the second and later connects.
    EXPECT_EQ(trail, (QStringList{"token", "connected"}));
    ASSERT_TRUE(waitAuthenticated());

    EXPECT_EQ(standin().closeRealtime(1000, "bye", "demo@orvane.example"), 1);
    ASSERT_TRUE(waitFor({"token", "connected", "disconnected"}));
    // The first backoff with no jitter is exactly one second. Until then the trail stands still,
    // which the wait above depends on.
    clock.advance(1000ms);
    ASSERT_TRUE(waitFor({"token", "connected", "disconnected", "token", "connected", "reconnected"})) << trailText().toStdString();
    EXPECT_FALSE(loop->done);
}

TEST_F(RealtimeOnStandin, DropsStaleSequencesAndRepeatedNotifications) {
    open();
    ASSERT_TRUE(waitAuthenticated());
    const QString phone = "ph-1002";
    for (const QJsonObject& event : {
             // Sequence numbers are kept per phone across kinds of event: after state 7, state 5
             // and progress 6 are both stale, and 8 passes. The second "n-1" is dropped as a
             // repeat, but an empty notification id identifies nothing, so both "b" notifications
             // arrive.
             QJsonObject{{"type", "device.state"}, {"device_id", phone}, {"state", "starting"}, {"seq", 7}},
             QJsonObject{{"type", "device.state"}, {"device_id", phone}, {"state", "offline"}, {"seq", 5}},
             QJsonObject{{"type", "device.progress"}, {"device_id", phone}, {"step", "x"}, {"pct", 5}, {"seq", 6}},
             QJsonObject{{"type", "notification"}, {"notification_id", "n-1"}, {"kind", "a"}},
             QJsonObject{{"type", "notification"}, {"notification_id", "n-1"}, {"kind", "a"}},
             QJsonObject{{"type", "notification"}, {"notification_id", ""}, {"kind", "b"}},
             QJsonObject{{"type", "notification"}, {"notification_id", ""}, {"kind", "b"}},
             QJsonObject{{"type", "device.state"}, {"device_id", phone}, {"state", "online"}, {"seq", 8}},
         }) {
        standin().push(event, "demo@orvane.example");
    }
    EXPECT_EQ(receivedUntilProbe(), (QStringList{"state ph-1002 starting #7", "notification n-1 a", "notification  b",
                                                 "notification  b", "state ph-1002 online #8"}));
}

TEST_F(RealtimeOnStandin, IgnoresBinaryFramesAndJsonThatIsNoObject) {
    open();
    ASSERT_TRUE(waitAuthenticated());
    // The number and the array are valid JSON but no objects. The billing event is sent last, so
    // when it turns up as the first event, the three frames before it have gone by without
    // producing one.
    raw({QJsonObject{{"binary", QString::fromLatin1(QByteArray("\x00\x01", 2).toBase64())}}, QJsonObject{{"text", "42"}},
         QJsonObject{{"text", "[1,2]"}}, QJsonObject{{"text", R"({"type":"billing","kind":"k"})"}}},
        false);
    ASSERT_TRUE(test::waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(std::get<BillingEvent>(events[0]).kind, "k");
    // Nor did those frames cost the connection: there is no "disconnected", unlike after text that
    // is not JSON at all.
    EXPECT_EQ(trail, (QStringList{"token", "connected"}));
}

TEST_F(RealtimeOnStandin, RevocationStopsTheChannelForGood) {
    open();
    ASSERT_TRUE(waitAuthenticated());
    standin().closeRealtime(4401, "Session REVOKED", "demo@orvane.example");
    ASSERT_TRUE(test::waitUntil([&] { return loop->done; }));
    // Being revoked is an ordinary end of the loop, not an error thrown out of connect().
    EXPECT_FALSE(loop->error);
    EXPECT_EQ(trail, (QStringList{"token", "connected", "disconnected", "revoked"}));
    // Longer than the longest backoff, 30249 ms, so a retry that was still planned would show as a
    // fifth word.
    clock.advance(60s);
    test::drainEvents();   // a retry asks for its token as soon as the clock lets it
    EXPECT_EQ(trail.size(), 4);
}

TEST_F(RealtimeOnStandin, AFreshRefusalSwitchesToTheQueryAtOnceAndASecondRefreshesTheTokenAfterABackoff) {
    // Two refusals are set but only the first is used at once: the fresh frame-mode socket is
    // refused, and the query-mode socket that follows gets through. The second stays pending until
    // the channel is back in frame mode.
    standin().control("realtime/refuse", QJsonObject{{"times", 2}});
    open();
    // The clock has not moved, so the second dial cannot have waited for a backoff.
    ASSERT_TRUE(waitFor({"token", "connected", "disconnected", "token", "connected", "reconnected"})) << trailText().toStdString();
    // A frame-mode socket would have met the second refusal: this one carries the token.
    ASSERT_TRUE(waitAuthenticated());
    // In query mode the token is part of the address, so a log line that quotes the address would
    // give it away.
    EXPECT_FALSE(log.contains(token));

    jitter = 100;
    standin().closeRealtime(4401, "invalid token", "demo@orvane.example");
    const QStringList refused{"token", "connected", "disconnected", "token", "connected", "reconnected", "disconnected"};
    ASSERT_TRUE(waitFor(refused));
    // The wait is 1000 ms plus the jitter of 100, so 1099 ms must not be enough.
    clock.advance(1099ms);
    test::drainEvents();
    EXPECT_EQ(trail, refused);
    clock.advance(1ms);
    // Back in frame mode, the socket meets the refusal still pending.
    ASSERT_TRUE(test::waitUntil([&] { return trail.size() >= refused.size() + 4; }));
    EXPECT_EQ(trail.mid(refused.size(), 4), (QStringList{"token refresh", "connected", "reconnected", "disconnected"}));
}

TEST_F(RealtimeOnStandin, AnExpiredTokenIsRefreshedAtOnce) {
    open();
    ASSERT_TRUE(waitAuthenticated());
    standin().closeRealtime(1001, "token expired", "demo@orvane.example");
    // Reached without moving the clock. The second request is a "token refresh", where an ordinary
    // close would ask for a plain "token".
    ASSERT_TRUE(waitFor({"token", "connected", "disconnected", "token refresh", "connected", "reconnected"})) << trailText().toStdString();
}

TEST_F(RealtimeOnStandin, TryAgainLaterWaitsAtLeastThirtySeconds) {
    open();
    ASSERT_TRUE(waitAuthenticated());
    jitter = 249;
    standin().closeRealtime(1013, "busy", "demo@orvane.example");
    const QStringList closed{"token", "connected", "disconnected"};
    ASSERT_TRUE(waitFor(closed));
    // The floor of 30000 ms plus the jitter of 249 makes 30249, so this stops one millisecond
    // short.
    clock.advance(30248ms);
    test::drainEvents();
    EXPECT_EQ(trail, closed);
    clock.advance(1ms);
    ASSERT_TRUE(waitFor(closed + QStringList{"token", "connected", "reconnected"}));
}

TEST_F(RealtimeOnStandin, AnUnreadableFrameDropsTheConnection) {
    open();
    ASSERT_TRUE(waitAuthenticated());
    raw({QJsonObject{{"text", "not json at all"}}}, false);
    ASSERT_TRUE(waitFor({"token", "connected", "disconnected"}));
    // The frame's content must stay out of the log; only the drop itself is reported through the
    // trail.
    EXPECT_FALSE(log.contains("not json at all"));
    clock.advance(1000ms);
    ASSERT_TRUE(waitFor({"token", "connected", "disconnected", "token", "connected", "reconnected"}));
}

// A service that sends one bad event after every "auth.ok" must not get a reconnect a second.
TEST_F(RealtimeOnStandin, ABadEventOnEveryConnectLetsTheBackoffGrow) {
    // Valid JSON, but a device state without its device id, so it fails as an event and not as
    // text. The marker is there to be searched for in the log.
    const QString bad = R"({"type":"device.state","state":"online","marker":"bad-event"})";
    // Set before the channel opens, so that the very first connection already gets the bad event.
    raw({QJsonObject{{"text", bad}}}, true);
    open();
    QStringList expected{"token", "connected", "disconnected"};
    ASSERT_TRUE(waitFor(expected)) << trailText().toStdString();
    // Each of these connections opens and is even confirmed, yet the waits go on doubling: getting
    // that far does not start the backoff over.
    for (const auto wait : {1000ms, 2000ms, 4000ms, 8000ms}) {
        SCOPED_TRACE(wait.count());
        clock.advance(wait - 1ms);
        test::drainEvents();
        EXPECT_EQ(trail, expected);
        clock.advance(1ms);
        expected += QStringList{"token", "connected", "reconnected", "disconnected"};
        ASSERT_TRUE(waitFor(expected)) << trailText().toStdString();
    }
    EXPECT_FALSE(log.contains("bad-event"));
}

TEST_F(RealtimeOnStandin, DisposeReportsDisconnectedClosesTheSocketAndEndsTheEvents) {
    open();
    ASSERT_TRUE(waitAuthenticated());
    test::run(channel->dispose());
    EXPECT_EQ(trail, (QStringList{"token", "connected", "disconnected", "events closed"}));
    // The loop may finish a little after dispose() does, so its end is waited for and not expected
    // at once.
    ASSERT_TRUE(test::waitUntil([&] { return loop->done; }));
    // Leaves nothing for TearDown to dispose a second time.
    channel.reset();
}

// In query mode the token is part of the address; a socket that then fails to open is logged
// without it.
TEST_F(RealtimeOnStandin, AQuerySocketThatDoesNotOpenIsLoggedWithoutTheToken) {
    stream_test::FakeGateway service;
    Site::overrideForTests({.serviceBaseUrl = {}, .realtimeUrl = service.url() + "/v1", .webBase = {}});
    // A token of its own, easy to find in the log. It is set before open() because the handler
    // reads it from there.
    token = QStringLiteral("tk_realtime_secret_7f3e");
    open();
    ASSERT_TRUE(service.waitForPeers(1));
    EXPECT_FALSE(service.peer().target.contains(token));   // frame mode first
    // A fresh frame-mode socket refused: the next one carries the token, and finds nobody.
    service.stopListening();
    service.close(4401, QStringLiteral("not accepted"));
    ASSERT_TRUE(test::waitUntil([&] { return log.contains("the socket did not open"); })) << trailText().toStdString();
    // The second token was asked for, but no "connected" follows it, so the dial failed before the
    // socket opened.
    EXPECT_EQ(trail, (QStringList{"token", "connected", "disconnected", "token"}));
    EXPECT_FALSE(log.contains(token));
}

// An owner that goes without disposing the channel (its destruction takes the channel along)
// must not be called back from the channel's destructor, and no loop may stay suspended.
TEST_F(RealtimeOnStandin, DestroyedWithoutDisposeItsLoopEndsAndCallsNoHandler) {
    // The loop is suspended at a different place in each round: on the socket, or on the clock
    // during a backoff. The destructor has to end both waits.
    for (const bool waitingToReconnect : {false, true}) {
        SCOPED_TRACE(waitingToReconnect ? "waiting to reconnect" : "reading frames");
        trail.clear();
        // Without this the second round would take the first round's probe for its own and go on
        // before its socket is authenticated.
        probesSeen.clear();
        open();
        ASSERT_TRUE(waitAuthenticated());
        if (waitingToReconnect) {
            standin().closeRealtime(1000, "bye", "demo@orvane.example");
            ASSERT_TRUE(waitFor({"token", "connected", "disconnected"})) << trailText().toStdString();
        }
        const QStringList before = trail;
        channel.reset();
        // Checked before the event loop turns again: the loop has to end within the destructor
        // itself.
        EXPECT_TRUE(loop->done);
        EXPECT_FALSE(loop->error);
        // Lets queued calls run, so that a late handler would show in the comparison.
        test::drainEvents();
        EXPECT_EQ(trail, before);
    }
}

// A service that never answers the upgrade keeps a dial in flight for as long as the client
// waits: a dispose, or an owner going without one, abandons it, so the loop ends and the
// connection closes instead of staying suspended (past the end of the process, if need be).
TEST_F(RealtimeOnStandin, ADialInFlightIsAbandonedByADisposeOrTheOwnerGoing) {
    for (const bool disposed : {true, false}) {
        SCOPED_TRACE(disposed ? "disposed" : "destroyed");
        test::SilentServer silent;
        Site::overrideForTests({.serviceBaseUrl = {}, .realtimeUrl = silent.url("/v1"), .webBase = {}});
        trail.clear();
        open();
        // The connection is accepted but the upgrade is never answered, so the loop is held in the
        // middle of its dial.
        ASSERT_TRUE(test::waitUntil([&] { return silent.accepted() == 1; }));
        ASSERT_FALSE(loop->done);
        if (disposed) {
            test::run(channel->dispose());
            // No "disconnected" here, since "connected" was never reported.
            EXPECT_EQ(trail, (QStringList{"token", "events closed"}));
        }
        // In the second round this alone has to abandon the dial; in the first, the dispose has
        // already done so.
        channel.reset();
        EXPECT_TRUE(test::waitUntil([&] { return loop->done && silent.open() == 0; }));
        EXPECT_FALSE(loop->error);
    }
}

TEST_F(RealtimeOnStandin, WithoutATokenTheLoopEndsQuietly) {
    token.clear();
    RealtimeChannel::Handlers handlers;
    handlers.onConnectionChanged = [this](bool connected) { trail.append(connected ? "connected" : "disconnected"); };
    handlers.token = [](bool) { return given(std::nullopt); };
    channel = std::make_unique<RealtimeSocketChannel>(std::move(handlers), clock);
    // Returns only because the loop ends by itself: a retry would wait on a clock that nobody
    // moves. An empty trail shows that not even "disconnected" was reported.
    test::run(channel->connect());
    EXPECT_TRUE(trail.isEmpty());
}

}  // namespace
