#include "stream/latency_probe.h"

#include "support/run_task.h"
#include "support/scripted_server.h"
#include "support/test_clock.h"

#include <QUrl>

#include <gtest/gtest.h>

using test::run;
using namespace std::chrono_literals;
using test::ScriptedResponse;
using test::ScriptedServer;

namespace {

class LatencyProbeTest : public ::testing::Test {
protected:
    QUrl at(const QByteArray& path) const { return QUrl(server.url().toString() + QString::fromLatin1(path)); }

    // The responses of the requests in order, the warm-up first; the last one repeats.
    void answer(const QByteArray& path, QList<ScriptedResponse> responses) {
        server.setHandler(path, [responses, served = 0](const test::RecordedRequest&) mutable {
            return responses.value(std::min<qsizetype>(served++, responses.size() - 1));
        });
    }

    TestClock clock;
    ScriptedServer server;
};

ScriptedResponse status(int code) { return ScriptedResponse::json(code, "{}"); }

}  // namespace

TEST(LatencyProbeMedian, TakesTheUpperMiddleInWholeMilliseconds) {
    struct Case {
        const char* name;
        QList<qint64> micros;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"four samples", {10'000, 30'000, 20'000, 40'000}, 30},
        {"odd count", {9'000, 1'000, 5'000}, 5},
        {"below a millisecond", {300}, 1},
        {"rounded to nearest", {12'500, 12'499, 40'000}, 13},
        {"nothing timed", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LatencyProbe::medianMs(c.micros), c.expected);
    }
}

TEST_F(LatencyProbeTest, SendsAPlainGetPerSampleAfterAWarmUp) {
    server.setDefault("/ping", status(200));
    LatencyProbe probe;
    const auto result = run(probe.measure(at("/ping?r=1")));
    ASSERT_TRUE(result);
    EXPECT_GE(*result, 1);
    ASSERT_EQ(server.requests().size(), 6);
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/ping?r=1");
        EXPECT_EQ(request.header("accept"), "*/*");
        EXPECT_FALSE(request.headers.contains("authorization"));
        EXPECT_FALSE(request.headers.contains("cookie"));
    }
}

// The round trips are read on the process's clock: the service below moves it by a different
// time for each answer. The warm-up's time counts for nothing.
TEST_F(LatencyProbeTest, TimesEachAnswerOnTheProcessClock) {
    const QList<int> takes{500, 10, 40, 20, 30, 90};
    server.setHandler("/ping", [&, served = 0](const test::RecordedRequest&) mutable {
        clock.setNow(clock.now().addMSecs(takes.value(served++)));
        return status(200);
    });
    LatencyProbe probe;
    EXPECT_EQ(run(probe.measure(at("/ping"))), 30);
}

TEST_F(LatencyProbeTest, JudgesEachAnswerByItsStatus) {
    struct Case {
        const char* name;
        QList<ScriptedResponse> responses;
        bool answered;
        int requests;
    };
    ScriptedResponse elsewhere = status(302);
    elsewhere.headers.append({QByteArray("location"), QByteArray("http://127.0.0.1:1/gone")});
    const Case cases[] = {
        {"a refused warm-up ends it", {status(500)}, false, 1},
        {"a redirect is an answer and is not followed", {elsewhere, elsewhere}, true, 6},
        {"sampling stops at the first failure", {status(200), status(200), status(404)}, true, 3},
        {"every timed request failing", {status(200), status(503)}, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear();
        answer("/ping", c.responses);
        LatencyProbe probe;
        const auto result = run(probe.measure(at("/ping")));
        EXPECT_EQ(result.has_value(), c.answered);
        EXPECT_EQ(server.requests().size(), c.requests);
    }
}

TEST_F(LatencyProbeTest, ARequestThatTakesLongerThanTheTimeOutFails) {
    ScriptedResponse slow = status(200);
    slow.delay = 1h;
    answer("/ping", {status(200), status(200), status(200), slow});
    LatencyProbe probe;
    auto measuring = probe.measure(at("/ping"));
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 4; }));
    test::drainEvents();
    clock.advance(1999ms);
    EXPECT_FALSE(measuring.isReady());
    // The answer phase begins when the request is reported sent, which may come a little later.
    ASSERT_TRUE(test::waitUntil([&] {
        clock.advance(1ms);
        return measuring.isReady();
    }));
    const auto result = run(std::move(measuring));
    EXPECT_TRUE(result);
    EXPECT_EQ(server.requests().size(), 4);
}

TEST_F(LatencyProbeTest, ClosingMidwayKeepsWhatWasTimed) {
    ScriptedResponse never = status(200);
    never.delay = 1h;
    answer("/ping", {status(200), status(200), never});
    LatencyProbe probe;
    auto measuring = probe.measure(at("/ping"));
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 3; }));
    probe.close();
    const auto result = run(std::move(measuring));
    EXPECT_TRUE(result);

    EXPECT_FALSE(run(probe.measure(at("/ping"))));
    EXPECT_EQ(server.requests().size(), 3);
}

TEST_F(LatencyProbeTest, DeletingTheProbeMidwayStillEndsTheMeasurement) {
    ScriptedResponse never = status(200);
    never.delay = 1h;
    answer("/ping", {status(200), status(200), never});
    auto probe = std::make_unique<LatencyProbe>();
    auto measuring = probe->measure(at("/ping"));
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 3; }));
    probe.reset();
    ASSERT_TRUE(test::waitUntil([&] { return measuring.isReady(); }));
    EXPECT_TRUE(run(std::move(measuring)));
}

TEST_F(LatencyProbeTest, SendsNothingWithoutAnHttpAddress) {
    LatencyProbe probe;
    for (const char* text : {"demo", "", "ftp://127.0.0.1/x", "http://", "/v1/ping"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(LatencyProbe::canMeasure(QUrl(QString::fromLatin1(text))));
        EXPECT_FALSE(run(probe.measure(QUrl(QString::fromLatin1(text)))));
    }
    EXPECT_TRUE(LatencyProbe::canMeasure(QUrl(QStringLiteral("https://probe.example/ping"))));
}
