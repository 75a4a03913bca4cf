/*
 * Checks how the catalogue area times the round trip to each region's probe URL, using a scripted
 * server and a clock the tests move by hand. A test lists its regions through setRegions, starts a
 * pass with measureRegionLatency or ensureRegionLatency, and reads the outcome through entry. Held
 * answers freeze a pass midway, so that the state between start and result can be seen. Request
 * counts tell how many passes ran, since one measured region costs six requests.
 */
#include "state_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>

using test::run;
using namespace std::chrono_literals;
using test::ScriptedResponse;
using test::StateTest;

namespace {

class LatencyTest : public StateTest {
protected:
    LatencyTest() { answerProbes(); }
    // Also called by setRegions after server.clear(), so both probe paths have an answer when a
    // pass starts. The empty 204 from /b counts as an answer just like the 200 from /a.
    void answerProbes() {
        server.setDefault("/a", ScriptedResponse::json(200, "{}"));
        server.setDefault("/b", ScriptedResponse::json(204, ""));
    }

    // Without a probeUrl the key is left out of the record altogether, rather than sent as null or
    // empty.
    static QJsonObject region(const QString& code, std::optional<QString> probeUrl, bool available = true) {
        QJsonObject region{{"code", code}, {"name", code}, {"available", available}};
        if (probeUrl) region.insert("probe_url", *probeUrl);
        return region;
    }
    // The regions as the service lists them; the requests and notices start from none after.
    void setRegions(const QList<QJsonObject>& regions) {
        QJsonArray list;
        for (const QJsonObject& region : regions) list.append(region);
        server.setDefault("/v1/regions", ScriptedResponse::json(200, QJsonDocument(QJsonObject{{"regions", list}}).toJson()));
        // The regions enter the catalogue by a real refresh. Its own request and notices are wiped
        // right after, or they would upset the exact counts the tests compare.
        run(state.catalogue().refreshRegions());
        server.clear();
        answerProbes();
        notices.count = 0;
    }

    // An empty result means the region has no entry at all, which differs from an entry equal to
    // RegionLatency::unmeasured: that region was considered but gave no time.
    std::optional<RegionLatency> entry(const QString& code) const {
        const auto it = state.catalogue().regionLatency().constFind(code);
        if (it == state.catalogue().regionLatency().cend()) return std::nullopt;
        return *it;
    }
    static bool measured(const std::optional<RegionLatency>& latency) {
        return latency && !latency->measuring && latency->roundTripMs && *latency->roundTripMs >= 1;
    }
};

}  // namespace

TEST_F(LatencyTest, TheBuiltInRegionNamesNoHostAndGetsNoAnswer) {
    run(state.catalogue().measureRegionLatency());
    EXPECT_EQ(state.catalogue().regionLatency().size(), 1);
    // US is the built-in region that is available, and its probe URL is the word "demo". It gets
    // an entry without any request being sent.
    EXPECT_EQ(entry(QStringLiteral("US")), RegionLatency::unmeasured);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(LatencyTest, MeasuresOnlyAvailableRegionsWithAProbe) {
    // One region for each case: A can be probed, B is unavailable, C has no probe URL, and D has
    // one with a scheme that is not probed. B and C get no entry, while D gets one without a time.
    setRegions({region(QStringLiteral("A"), probeAt("/a")), region(QStringLiteral("B"), probeAt("/b"), false),
                region(QStringLiteral("C"), std::nullopt), region(QStringLiteral("D"), QStringLiteral("ftp://x/"))});
    run(state.catalogue().measureRegionLatency());
    EXPECT_TRUE(measured(entry(QStringLiteral("A"))));
    EXPECT_FALSE(entry(QStringLiteral("B")));
    EXPECT_FALSE(entry(QStringLiteral("C")));
    EXPECT_EQ(entry(QStringLiteral("D")), RegionLatency::unmeasured);
    EXPECT_EQ(requestsTo("/a"), 6);   // the warm-up and five timed requests
    EXPECT_EQ(server.requests().size(), 6);
}

TEST_F(LatencyTest, AMeasuredTimeStaysWhileTheRegionIsMeasuredAgain) {
    // A measured, B without an answer, from a pass before.
    setRegions({region(QStringLiteral("A"), probeAt("/a")), region(QStringLiteral("B"), probeAt("/nothing-here"))});
    run(state.catalogue().measureRegionLatency(true));
    const std::optional<RegionLatency> before = entry(QStringLiteral("A"));
    ASSERT_TRUE(measured(before));
    ASSERT_EQ(entry(QStringLiteral("B")), RegionLatency::unmeasured);

    setRegions({region(QStringLiteral("A"), probeAt("/a")), region(QStringLiteral("B"), probeAt("/b"))});
    server.hold("/a");
    server.hold("/b");
    auto pass = state.catalogue().measureRegionLatency(true);
    // Two requests are the first one to each region. Both arrive while neither is answered, so
    // regions are probed side by side, but within a region the next request waits for the answer.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 2; }));
    // A keeps its old time during the new pass. B had none to keep, so it shows as being measured.
    EXPECT_EQ(entry(QStringLiteral("A")), before);
    EXPECT_EQ(entry(QStringLiteral("B")), RegionLatency::measuringNow);
    EXPECT_EQ(notices.count, 1);

    server.release("/a");
    server.release("/b");
    run(std::move(pass));
    EXPECT_TRUE(measured(entry(QStringLiteral("A"))));
    EXPECT_TRUE(measured(entry(QStringLiteral("B"))));
    // One notice came at the start of the pass, and the two results bring it to three.
    EXPECT_EQ(notices.count, 3);
}

TEST_F(LatencyTest, CallersShareOnePassUnlessForced) {
    setRegions({region(QStringLiteral("A"), probeAt("/a"))});
    server.hold("/a");
    auto first = state.catalogue().measureRegionLatency();
    auto second = state.catalogue().measureRegionLatency();
    ASSERT_TRUE(test::waitUntil([&] { return requestsTo("/a") == 1; }));
    // Forcing does not join the held pass but starts another beside it, hence a second request
    // while the first is still waiting.
    auto forced = state.catalogue().measureRegionLatency(true);
    ASSERT_TRUE(test::waitUntil([&] { return requestsTo("/a") == 2; }));
    // Gives a stray third request the chance to show up before the count is checked.
    test::drainEvents();
    EXPECT_EQ(requestsTo("/a"), 2);

    server.release("/a");
    run(std::move(first));
    run(std::move(second));
    run(std::move(forced));
    // Two passes of six requests each; the second unforced call added none.
    EXPECT_EQ(requestsTo("/a"), 12);
    EXPECT_TRUE(measured(entry(QStringLiteral("A"))));
}

TEST_F(LatencyTest, AnOpenViewerHoldsMeasuringBackExceptForAPicker) {
    setRegions({region(QStringLiteral("A"), probeAt("/a"))});
    state.viewerOpen(true);
    run(state.catalogue().ensureRegionLatency());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(entry(QStringLiteral("A")));

    // The argument lets the pass run although the viewer is still open.
    run(state.catalogue().ensureRegionLatency(true));
    EXPECT_TRUE(measured(entry(QStringLiteral("A"))));

    // Closing more viewers than were opened never goes below none open.
    state.viewerOpen(false);
    state.viewerOpen(false);
    // Ages the result just measured to 300s, so that freshness cannot be what stops the next pass.
    clock.advance(300s);
    server.clear();
    server.setDefault("/a", ScriptedResponse::json(200, "{}"));
    run(state.catalogue().ensureRegionLatency());
    EXPECT_EQ(requestsTo("/a"), 6);
}

TEST_F(LatencyTest, APassWithoutTargetsStillCountsAsFreshFor300s) {
    // The only region is unavailable, so this pass has nothing to probe, yet it starts the 300s of
    // freshness.
    setRegions({region(QStringLiteral("A"), probeAt("/a"), false)});
    run(state.catalogue().ensureRegionLatency());
    setRegions({region(QStringLiteral("A"), probeAt("/a"))});

    clock.advance(299s);
    run(state.catalogue().ensureRegionLatency());
    EXPECT_TRUE(server.requests().isEmpty());

    run(state.catalogue().measureRegionLatency());   // ignores freshness
    EXPECT_EQ(requestsTo("/a"), 6);

    // The direct measurement at 299s restarted the period. At 598s its result is 299s old and
    // still fresh; one second later it is 300s old and is measured again.
    clock.advance(299s);
    run(state.catalogue().ensureRegionLatency());
    EXPECT_EQ(requestsTo("/a"), 6);
    clock.advance(1s);
    run(state.catalogue().ensureRegionLatency());
    EXPECT_EQ(requestsTo("/a"), 12);
}

TEST_F(LatencyTest, ARegionThatTimesOutGetsNoAnswer) {
    setRegions({region(QStringLiteral("A"), probeAt("/slow"))});
    auto slow = ScriptedResponse::json(200, "{}");
    // The answer would take an hour, while the loop below moves the clock on by a second at each
    // poll until the pass gives up by itself.
    slow.delay = 1h;
    server.setDefault("/slow", slow);
    auto pass = state.catalogue().measureRegionLatency();
    ASSERT_TRUE(test::waitUntil([&] {
        clock.advance(1s);
        return pass.isReady();
    }));
    run(std::move(pass));
    EXPECT_EQ(entry(QStringLiteral("A")), RegionLatency::unmeasured);
}

TEST_F(LatencyTest, ADisposedStateTakesNoResults) {
    setRegions({region(QStringLiteral("A"), probeAt("/a"))});
    server.hold("/a");
    auto pass = state.catalogue().measureRegionLatency();
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    state.dispose();
    // Counted after dispose, so that only notices caused by the late answer would show.
    const int before = notices.count;
    server.release("/a");
    run(std::move(pass));
    // The entry stays as the start of the pass left it, because the late result is dropped.
    EXPECT_EQ(entry(QStringLiteral("A")), RegionLatency::measuringNow);
    EXPECT_EQ(notices.count, before);
}
