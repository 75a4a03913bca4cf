#include "records/api_stream_session.h"

#include "pipeline_fixture.h"

namespace test {
namespace {

TEST_F(PipelineTest, AStreamSessionIsCreatedOnceUnderAFreshIdempotencyKey) {
    server.enqueue("/v1/devices/a%2Fb%20c/sessions",
                   ScriptedResponse::json(200, R"({"session_id":"s1","ticket":"tk_1","gateway_url":"ws://gw/v1"})"));

    const ApiStreamSession session = run(api.createStreamSession(QStringLiteral("a/b c")));

    EXPECT_EQ(session.sessionId(), "s1");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(last().method, "POST");
    EXPECT_TRUE(last().header("idempotency-key").startsWith("idem_"));
    EXPECT_TRUE(last().body.isEmpty());
}

TEST_F(PipelineTest, AReissuedTicketKeepsThePassedSessionId) {
    server.enqueue("/v1/sessions/s1/ticket", ScriptedResponse::json(200, R"({"session_id":"s9","ticket":"tk_2"})"));

    const ApiStreamSession session = run(api.reissueStreamTicket(QStringLiteral("s1")));

    EXPECT_EQ(session.sessionId(), "s1");
    EXPECT_EQ(session.ticket(), "tk_2");
    EXPECT_TRUE(last().header("idempotency-key").isEmpty());
}

TEST_F(PipelineTest, ClosingAStreamSessionDeletesIt) {
    server.enqueue("/v1/sessions/s1", ScriptedResponse::json(200, R"({"closed":true})"));

    const QJsonObject answer = run(api.closeStreamSession(QStringLiteral("s1")));

    EXPECT_EQ(last().method, "DELETE");
    EXPECT_TRUE(answer.value("closed").toBool());
}

}  // namespace
}  // namespace test
