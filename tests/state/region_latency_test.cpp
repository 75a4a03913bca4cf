/*
 * Checks how the state measures the round trip to each region, against a scripted local server and
 * a clock the test moves by hand. A pass picks the available regions that have a probe address,
 * marks them as being measured, sends each a warm-up and five timed requests, and stores the
 * result per region. measureRegionLatency always starts from the regions as they are and can share
 * a running pass, while ensureRegionLatency first asks whether the last pass is still fresh and
 * whether a viewer is open. Tests hold a path on the server to look at a pass halfway, then
 * release it before waiting for the end.
 */
#include "state_fixture.h"

using test::run;
using namespace std::chrono_literals;
using test::ScriptedResponse;
using test::StateTest;

namespace {

class LatencyTest : public StateTest {
protected:
    // Two different success codes, one with an empty body, so that a 204 is shown to count as an
    // answer too.
    LatencyTest() {
        server.setDefault("/a", ScriptedResponse::json(200, "{}"));
        server.setDefault("/b", ScriptedResponse::json(204, ""));
    }

    // Keeps two cases apart: no value means the region was never a target, while
    // RegionLatency::unmeasured means it was one and got no answer.
    std::optional<RegionLatency> entry(const QString& code) const {
        const auto it = state.regionLatency().constFind(code);
        if (it == state.regionLatency().cend()) return std::nullopt;
        return *it;
    }
    // A finished result has to be at least 1 ms, even from a local server that answers almost at
    // once.
    static bool measured(const std::optional<RegionLatency>& latency) {
        return latency && !latency->measuring && latency->roundTripMs && *latency->roundTripMs >= 1;
    }
};

}  // namespace

TEST_F(LatencyTest, TheBuiltInRegionNamesNoHostAndGetsNoAnswer) {
    run(state.measureRegionLatency());
    EXPECT_EQ(state.regionLatency().size(), 1);
    EXPECT_EQ(entry(QStringLiteral("US")), RegionLatency::unmeasured);
    EXPECT_TRUE(server.requests().isEmpty());
}

// B is unavailable and C has no probe, so neither gets an entry. D has a probe with a scheme that
// cannot be used: it counts as tried without an answer, and no request leaves for it.
TEST_F(LatencyTest, MeasuresOnlyAvailableRegionsWithAProbe) {
    state.regions_ = {region(QStringLiteral("A"), probeAt("/a")), region(QStringLiteral("B"), probeAt("/b"), false),
                      region(QStringLiteral("C"), std::nullopt), region(QStringLiteral("D"), QStringLiteral("ftp://x/"))};
    run(state.measureRegionLatency());
    EXPECT_TRUE(measured(entry(QStringLiteral("A"))));
    EXPECT_FALSE(entry(QStringLiteral("B")));
    EXPECT_FALSE(entry(QStringLiteral("C")));
    EXPECT_EQ(entry(QStringLiteral("D")), RegionLatency::unmeasured);
    EXPECT_EQ(requestsTo("/a"), 6);   // the warm-up and five timed requests
    EXPECT_EQ(server.requests().size(), 6);
}

// A keeps showing 42 during the new pass, whereas B, which had no time to show, switches to
// measuring.
TEST_F(LatencyTest, AMeasuredTimeStaysWhileTheRegionIsMeasuredAgain) {
    state.regions_ = {region(QStringLiteral("A"), probeAt("/a")), region(QStringLiteral("B"), probeAt("/b"))};
    state.regionLatency_ = {{QStringLiteral("A"), RegionLatency{.roundTripMs = 42}},
                            {QStringLiteral("B"), RegionLatency::unmeasured}};
    server.hold("/a");
    server.hold("/b");
    auto pass = state.measureRegionLatency();
    // With both paths held, each region is stuck at its first request, which makes two.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 2; }));
    EXPECT_EQ(entry(QStringLiteral("A")), (RegionLatency{.roundTripMs = 42}));
    EXPECT_EQ(entry(QStringLiteral("B")), RegionLatency::measuringNow);
    EXPECT_EQ(notices.count, 1);

    server.release("/a");
    server.release("/b");
    run(std::move(pass));
    EXPECT_TRUE(measured(entry(QStringLiteral("A"))));
    EXPECT_TRUE(measured(entry(QStringLiteral("B"))));
    // One notice at the start of the pass and two more by its end, with two regions measured.
    EXPECT_EQ(notices.count, 3);
}

// The second call joins the first pass, so one request is waiting; the forced call starts a pass
// of its own and makes it two. In the end that is 2 passes of 6 requests, 12 in total.
TEST_F(LatencyTest, CallersShareOnePassUnlessForced) {
    state.regions_ = {region(QStringLiteral("A"), probeAt("/a"))};
    server.hold("/a");
    auto first = state.measureRegionLatency();
    auto second = state.measureRegionLatency();
    ASSERT_TRUE(test::waitUntil([&] { return requestsTo("/a") == 1; }));
    auto forced = state.measureRegionLatency(true);
    ASSERT_TRUE(test::waitUntil([&] { return requestsTo("/a") == 2; }));
    // Gives a stray third request the chance to show up before the count is checked again.
    test::drainEvents();
    EXPECT_EQ(requestsTo("/a"), 2);

    server.release("/a");
    run(std::move(first));
    run(std::move(second));
    run(std::move(forced));
    EXPECT_EQ(requestsTo("/a"), 12);
    EXPECT_TRUE(measured(entry(QStringLiteral("A"))));
}

TEST_F(LatencyTest, AnOpenViewerHoldsMeasuringBackExceptForAPicker) {
    state.regions_ = {region(QStringLiteral("A"), probeAt("/a"))};
    state.viewerOpen(true);
    run(state.ensureRegionLatency());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(entry(QStringLiteral("A")));

    // The argument marks the call as coming from a picker, which needs the times even while a
    // viewer is open.
    run(state.ensureRegionLatency(true));
    EXPECT_TRUE(measured(entry(QStringLiteral("A"))));

    // Closing more viewers than were opened never goes below none open.
    state.viewerOpen(false);
    // One viewer was opened and two are closed. If the count fell to -1, it could upset the check
    // for open viewers.
    state.viewerOpen(false);
    // The picker's pass is still fresh, so its 300 seconds must run out before another can start.
    clock.advance(300s);
    server.clear();
    server.setDefault("/a", ScriptedResponse::json(200, "{}"));
    run(state.ensureRegionLatency());
    EXPECT_EQ(requestsTo("/a"), 6);
}

TEST_F(LatencyTest, APassWithoutTargetsStillCountsAsFreshFor300s) {
    state.regions_ = {region(QStringLiteral("A"), probeAt("/a"), false)};
    run(state.ensureRegionLatency());
    state.regions_ = {region(QStringLiteral("A"), probeAt("/a"))};

    clock.advance(299s);
    run(state.ensureRegionLatency());
    EXPECT_TRUE(server.requests().isEmpty());

    // This pass also restarts the 300 seconds: the next check at 299 seconds finds it fresh,
    // though 598 have gone by since the first pass.
    run(state.measureRegionLatency());   // ignores freshness
    EXPECT_EQ(requestsTo("/a"), 6);

    clock.advance(299s);
    run(state.ensureRegionLatency());
    EXPECT_EQ(requestsTo("/a"), 6);
    // The limit itself is already stale: at exactly 300 seconds a new pass runs and brings the
    // total from 6 to 12.
    clock.advance(1s);
    run(state.ensureRegionLatency());
    EXPECT_EQ(requestsTo("/a"), 12);
}

TEST_F(LatencyTest, ARegionThatTimesOutGetsNoAnswer) {
    state.regions_ = {region(QStringLiteral("A"), probeAt("/slow"))};
    auto slow = ScriptedResponse::json(200, "{}");
    slow.delay = 1h;
    server.setDefault("/slow", slow);
    auto pass = state.measureRegionLatency();
    // The timeout runs on the test's clock, so each poll moves it on by a second until the pass
    // gives up, long before the scripted hour would matter in real time.
    ASSERT_TRUE(test::waitUntil([&] {
        clock.advance(1s);
        return pass.isReady();
    }));
    run(std::move(pass));
    EXPECT_EQ(entry(QStringLiteral("A")), RegionLatency::unmeasured);
}

TEST_F(LatencyTest, ADisposedStateTakesNoResults) {
    state.regions_ = {region(QStringLiteral("A"), probeAt("/a"))};
    server.hold("/a");
    auto pass = state.measureRegionLatency();
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    state.dispose();
    // Taken after dispose, so a notice from disposing itself would not be counted against the late
    // result.
    const int before = notices.count;
    server.release("/a");
    run(std::move(pass));
    // The late answer is dropped, so the entry keeps the mark it had when the state was disposed.
    EXPECT_EQ(entry(QStringLiteral("A")), RegionLatency::measuringNow);
    EXPECT_EQ(notices.count, before);
}
