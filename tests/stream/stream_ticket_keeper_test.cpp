#include "api/api_config.h"
#include "api/api_exception.h"
#include "api/rozorodive_api.h"
#include "stream/stream_session_calls.h"
#include "stream/stream_ticket_keeper.h"

#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/scripted_server.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using test::ScriptedResponse;

namespace {

const QByteArray s1Ticket = "/v1/sessions/s1/ticket";

ApiStreamSession session(const char* id, const char* ticket = "tk_1") {
    return ApiStreamSession(QJsonObject{
        {"session_id", QString::fromUtf8(id)}, {"ticket", QString::fromUtf8(ticket)}, {"gateway_url", "ws://127.0.0.1:1/gw"}});
}

QByteArray fresh(const char* ticket) {
    return QByteArray(R"({"session_id":"s1","gateway_url":"ws://127.0.0.1:1/gw","ticket":")") + ticket + "\"}";
}

// Awaits `task` into `out`. A coroutine lambda would lose its captures with the temporary.
template <typename T>
QCoro::Task<> into(std::optional<T>& out, QCoro::Task<T> task) {
    out = co_await std::move(task);
}

QByteArray refusal(const char* code) { return QByteArray(R"({"error":{"code":")") + code + R"(","message":"no"}})"; }

// What the keeper says at a moment, in milliseconds after the start.
struct Moment {
    qint64 ms;
    bool live;
    bool reusable;
};

// A keeper over a client that talks to a scripted loopback service, on a clock the test moves.
class Keeper : public testing::Test {
protected:
    void SetUp() override { ApiConfig::setBaseUrlOverride(server.url().toString()); }
    void TearDown() override { ApiConfig::setBaseUrlOverride({}); }

    // Moves the clock to `ms` after the start.
    void at(qint64 ms) { clock.advance(std::chrono::milliseconds(startMs + ms - clock.nowMs())); }
    std::optional<QString> reusableTicket() const {
        const auto held = keeper.reusable();
        return held ? std::optional(held->ticket()) : std::nullopt;
    }
    void expectMoments(std::initializer_list<Moment> moments) {
        for (const auto& m : moments) {
            SCOPED_TRACE(m.ms);
            at(m.ms);
            EXPECT_EQ(keeper.live(), m.live);
            EXPECT_EQ(keeper.reusable().has_value(), m.reusable);
        }
    }
    int ticketRequests() const {
        int count = 0;
        for (const auto& request : server.requests()) count += request.path().endsWith("/ticket") ? 1 : 0;
        return count;
    }

    TestClock clock;
    const qint64 startMs = clock.nowMs();
    test::LogCapture log;
    test::ScriptedServer server;
    RozorOdiveApi api;
    StreamTicketKeeper keeper{StreamSessionCalls::serviceOf(api), clock};
};

TEST_F(Keeper, ANewSessionIsLiveForThirtySecondsBeforeItsSocketOpens) {
    EXPECT_FALSE(keeper.live());
    keeper.hold(session("s1"));
    expectMoments({{0, true, true}, {29'999, true, true}, {30'000, false, false}});
}

TEST_F(Keeper, AClosedSocketLeavesThirtySecondsAndTheTicketFiftyFive) {
    keeper.hold(session("s1"));
    at(1'000);
    keeper.opened();
    at(40'000);
    keeper.closed();
    expectMoments({{54'999, true, true}, {55'000, true, false}, {69'999, true, false}, {70'000, false, false}});
}

TEST_F(Keeper, ClosedCountsOnlyAfterOpened) {
    keeper.hold(session("s1"));
    at(20'000);
    keeper.closed();   // the socket never opened: the grace still runs from the hold
    expectMoments({{29'999, true, true}, {30'000, false, false}});
}

TEST_F(Keeper, TheSameSessionMovesOnlyTheTicketAnotherStartsAfresh) {
    keeper.hold(session("s1"));
    keeper.opened();
    at(10'000);
    keeper.hold(session("s1", "tk_2"));
    EXPECT_TRUE(keeper.socketOpen());
    at(60'000);
    EXPECT_EQ(reusableTicket(), "tk_2");   // 50 s old
    keeper.hold(session("s2", "tk_3"));
    EXPECT_FALSE(keeper.socketOpen());
    expectMoments({{89'999, true, true}, {90'000, false, false}});
}

TEST_F(Keeper, GoneKeepsTheSessionForgetDropsIt) {
    keeper.hold(session("s1"));
    keeper.opened();
    keeper.gone();
    EXPECT_FALSE(keeper.live());
    EXPECT_FALSE(keeper.reusable());
    EXPECT_EQ(keeper.held()->sessionId(), "s1");
    keeper.forget();
    EXPECT_FALSE(keeper.held());
    keeper.hold(session("s1"));
    EXPECT_TRUE(keeper.live());
}

TEST_F(Keeper, ASpentTicketLeavesTheSessionLiveForAReissue) {
    keeper.hold(session("s1"));
    at(5'000);
    keeper.spend();
    EXPECT_TRUE(keeper.live());
    EXPECT_FALSE(keeper.reusable());
    server.enqueue(s1Ticket, ScriptedResponse::json(200, fresh("tk_2")));
    const auto renewed = test::run(keeper.reissue());
    ASSERT_TRUE(renewed);
    EXPECT_EQ(reusableTicket(), "tk_2");
    // The grace still runs from the hold.
    expectMoments({{29'999, true, true}, {30'000, false, false}});
}

TEST_F(Keeper, AReissuedTicketIsHeldAndCallersMeanwhileShareIt) {
    keeper.hold(session("s1"));
    keeper.opened();
    at(50'000);
    server.hold(s1Ticket);
    server.enqueue(s1Ticket, ScriptedResponse::json(200, fresh("tk_2")));
    std::optional<std::optional<ApiStreamSession>> first;
    std::optional<std::optional<ApiStreamSession>> second;
    auto a = into(first, keeper.reissue());
    auto b = into(second, keeper.reissue());
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    server.release(s1Ticket);
    ASSERT_TRUE(test::waitUntil([&] { return first && second; }));
    ASSERT_TRUE(*first && *second);
    EXPECT_EQ((*first)->ticket(), "tk_2");
    EXPECT_EQ((*second)->ticket(), "tk_2");
    EXPECT_EQ(ticketRequests(), 1);
    at(104'999);
    EXPECT_EQ(reusableTicket(), "tk_2");   // obtained at 50 s
}

TEST_F(Keeper, ReissueFailuresByKind) {
    struct FailureCase {
        const char* name;
        ScriptedResponse answer;
        const char* thrown;      // the code the caller sees, or null
        bool stillLive;
        bool refreshing;
        bool noReissueFlag;
        const char* logged;      // null for no line of the keeper's
    };
    ScriptedResponse dropped;
    dropped.fault = ScriptedResponse::Fault::drop;
    const FailureCase cases[] = {
        {"503: soft", ScriptedResponse::json(503, refusal("unavailable")), nullptr, true, true, false,
         "viewer[ticket]: re-issue failed (503 unavailable)"},
        {"phone not ready: soft", ScriptedResponse::json(409, refusal("device_not_ready")), nullptr, true, true, false,
         "viewer[ticket]: re-issue failed (409 device_not_ready)"},
        {"nothing reached the service: soft", dropped, nullptr, true, true, false, "viewer[ticket]: re-issue failed (0 network)"},
        {"403 forbidden: the ticket is gone", ScriptedResponse::json(403, refusal("forbidden")), nullptr, false, false, false,
         "viewer[ticket]: re-issue refused (403 forbidden), a new session instead"},
        {"404 not_found: the caller hears of it", ScriptedResponse::json(404, refusal("not_found")), "not_found", true, false,
         false, nullptr},
        {"phone stopped: the caller hears of it", ScriptedResponse::json(409, refusal("device_not_running")),
         "device_not_running", true, false, false, nullptr},
        {"route missing: new sessions only", ScriptedResponse::json(404, refusal("unknown")), nullptr, true, false, true,
         "viewer[ticket]: no ticket re-issue here, new sessions only from now on"},
        {"405: new sessions only", ScriptedResponse::json(405, ""), nullptr, true, false, true,
         "viewer[ticket]: no ticket re-issue here, new sessions only from now on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        api.noTicketReissue = false;
        log.clear();
        keeper.forget();
        keeper.hold(session("s1"));
        keeper.opened();
        keeper.startRefresh([] { return true; });
        server.setDefault(s1Ticket, c.answer);   // a dropped request may be sent twice
        std::optional<QString> thrown;
        std::optional<ApiStreamSession> answer;
        try {
            answer = test::run(keeper.reissue());
        } catch (const ApiException& error) {
            thrown = error.code();
        }
        EXPECT_FALSE(answer);
        EXPECT_EQ(thrown, c.thrown ? std::optional<QString>(QString::fromUtf8(c.thrown)) : std::nullopt);
        EXPECT_EQ(keeper.live(), c.stillLive);
        EXPECT_EQ(keeper.reusable().has_value(), c.stillLive);
        EXPECT_EQ(keeper.held()->sessionId(), "s1");
        EXPECT_EQ(keeper.refreshing(), c.refreshing);
        EXPECT_EQ(api.noTicketReissue, c.noReissueFlag);
        if (c.logged) EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.lines().join('\n').toStdString();
        else EXPECT_FALSE(log.contains(QStringLiteral("viewer[ticket]")));
    }
}

TEST_F(Keeper, AnAnswerWithoutATicketLeavesTheHeldOne) {
    keeper.hold(session("s1"));
    server.enqueue(s1Ticket, ScriptedResponse::json(200, R"({"session_id":"s1"})"));
    EXPECT_FALSE(test::run(keeper.reissue()));
    EXPECT_EQ(reusableTicket(), "tk_1");
    EXPECT_TRUE(log.contains(QStringLiteral("viewer[ticket]: re-issue failed (")));
}

TEST_F(Keeper, AnAnswerForASessionNoLongerHeldIsDropped) {
    struct Case {
        const char* name;
        ScriptedResponse answer;
    };
    const Case cases[] = {
        {"a fresh ticket", ScriptedResponse::json(200, fresh("tk_2"))},
        {"a refusal", ScriptedResponse::json(403, refusal("forbidden"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keeper.forget();
        keeper.hold(session("s1"));
        keeper.opened();
        keeper.startRefresh([] { return true; });
        server.hold(s1Ticket);
        server.enqueue(s1Ticket, c.answer);
        std::optional<std::optional<ApiStreamSession>> answer;
        auto call = into(answer, keeper.reissue());
        ASSERT_TRUE(test::waitUntil([&] { return ticketRequests() > 0; }));
        keeper.hold(session("s2", "tk_9"));
        keeper.opened();
        server.release(s1Ticket);
        ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        EXPECT_FALSE(*answer);
        EXPECT_EQ(reusableTicket(), "tk_9");
        EXPECT_TRUE(keeper.refreshing());
        server.clear();
    }
}

TEST_F(Keeper, NothingIsAskedWithoutALiveSessionOrWhenTheServiceCannot) {
    EXPECT_FALSE(test::run(keeper.reissue()));   // nothing held
    keeper.hold(session("s1"));
    at(30'000);
    EXPECT_FALSE(test::run(keeper.reissue()));   // no longer live
    keeper.hold(session("s2"));
    api.noTicketReissue = true;
    EXPECT_FALSE(test::run(keeper.reissue()));
    EXPECT_EQ(ticketRequests(), 0);
}

TEST_F(Keeper, TheRefreshRenewsEvery45SecondsWhileTheSocketIsOpen) {
    bool allowed = true;
    server.setHandler(s1Ticket, [n = 0](const test::RecordedRequest&) mutable {
        return ScriptedResponse::json(200, fresh(QByteArray("tk_r") + QByteArray::number(++n)));
    });
    keeper.hold(session("s1"));
    keeper.opened();
    keeper.startRefresh([&] { return allowed; });
    at(44'999);
    EXPECT_EQ(ticketRequests(), 0);
    at(45'000);
    ASSERT_TRUE(test::waitUntil([&] { return reusableTicket() == "tk_r1"; }));

    allowed = false;   // a connect is running
    at(90'000);
    test::drainEvents();
    EXPECT_EQ(ticketRequests(), 1);

    allowed = true;
    keeper.closed();
    at(110'000);
    keeper.opened();
    at(135'000);
    ASSERT_TRUE(test::waitUntil([&] { return reusableTicket() == "tk_r2"; }));

    keeper.stopRefresh();
    at(300'000);
    test::drainEvents();
    EXPECT_EQ(ticketRequests(), 2);
}

TEST_F(Keeper, OneMissingReissueStopsEveryKeeperOfTheProcess) {
    StreamTicketKeeper other(StreamSessionCalls::serviceOf(api), clock);
    other.hold(session("s7"));
    other.opened();
    other.startRefresh([] { return true; });
    server.setDefault(s1Ticket, ScriptedResponse::json(405, ""));
    keeper.hold(session("s1"));
    keeper.opened();
    keeper.startRefresh([] { return true; });
    EXPECT_FALSE(test::run(keeper.reissue()));
    EXPECT_TRUE(api.noTicketReissue);

    at(45'000);   // the other keeper's tick sees the flag and stops
    EXPECT_FALSE(other.refreshing());
    other.startRefresh([] { return true; });
    EXPECT_FALSE(other.refreshing());
    EXPECT_FALSE(test::run(other.reissue()));
    EXPECT_EQ(ticketRequests(), 1);
}

}  // namespace
