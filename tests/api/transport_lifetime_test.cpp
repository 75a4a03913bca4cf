#include "pipeline_fixture.h"
#include "stalled_listener.h"

#include "support/log_capture.h"
#include "support/test_clock.h"

using namespace std::chrono_literals;
using test::PipelineTest;
using test::ScriptedResponse;

namespace {

// A call running in the background, so that the test can move the clock meanwhile.
struct Pending {
    bool done = false;
    std::optional<QJsonObject> answer;
    std::optional<ApiException> error;
};

QCoro::Task<> track(QCoro::Task<QJsonObject> call, Pending& pending) {
    try {
        pending.answer = co_await std::move(call);
    } catch (const ApiException& error) {
        pending.error = error;
    }
    pending.done = true;
}

}  // namespace

TEST_F(PipelineTest, GivesUpWhenNoConnectionIsMadeWithinTenSeconds) {
    TestClock clock;
    test::StalledListener stalled;
    pointAt(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(stalled.port())));
    test::LogCapture log;
    Pending pending;

    auto call = track(api.request("GET", QStringLiteral("/v1/account")), pending);
    test::drainEvents();
    clock.advance(9900ms);
    test::drainEvents();
    EXPECT_FALSE(pending.done);
    clock.advance(100ms);

    ASSERT_TRUE(test::waitUntil([&] { return pending.done; }));
    ASSERT_TRUE(pending.error);
    EXPECT_EQ(pending.error->code(), QStringLiteral("network"));
    EXPECT_TRUE(log.contains(QStringLiteral("api: GET /v1/account could not be sent: no connection within 10 s")));
}

TEST_F(PipelineTest, ASlowAnswerOnceTheRequestIsSentHasNoTimeLimit) {
    TestClock clock;
    server.hold("/v1/devices/p1");
    server.setDefault("/v1/devices/p1", ScriptedResponse::json(200, R"({"state":"starting"})"));
    Pending pending;

    auto call = track(api.request("GET", QStringLiteral("/v1/devices/p1")), pending);
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    test::drainEvents();
    clock.advance(10min);
    test::drainEvents();
    EXPECT_FALSE(pending.done);
    server.release("/v1/devices/p1");

    ASSERT_TRUE(test::waitUntil([&] { return pending.done; }));
    ASSERT_TRUE(pending.answer);
    EXPECT_EQ(pending.answer->value(QStringLiteral("state")).toString(), QStringLiteral("starting"));
}

TEST_F(PipelineTest, ACallOutlivingItsClientFailsAsNetwork) {
    auto client = std::make_unique<test::PipelineApi>();
    server.hold("/v1/account");
    test::LogCapture log;
    Pending pending;

    auto call = track(client->request("GET", QStringLiteral("/v1/account")), pending);
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    client.reset();

    ASSERT_TRUE(test::waitUntil([&] { return pending.done; }));
    ASSERT_TRUE(pending.error);
    EXPECT_EQ(pending.error->code(), QStringLiteral("network"));
    EXPECT_TRUE(log.contains(QStringLiteral("api: GET /v1/account could not be sent: the client was closed")));
    server.release("/v1/account");
    test::drainEvents();
}
