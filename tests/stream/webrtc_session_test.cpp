#include "stream/stats_index.h"
#include "webrtc_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

using namespace std::chrono_literals;
using namespace stream_test;

// The peer connection's state reports as webrtcbin would give them, and the check watch of a
// connection whose ICE never connects (loopback ICE connects before a watch gets far).
class WebRtcSessionProbe {
public:
    static void reportConnectionState(WebRtcSession& session, const QString& state) { session.onConnectionState(state); }
    static void watchChecks(WebRtcSession& session) { stream_test::start(session.watchChecks()); }
};

namespace {

QList<QJsonObject> servers(const char* url) { return {QJsonObject{{"urls", QJsonArray{QString::fromLatin1(url)}}}}; }

// ---- the process-wide ICE seed -----------------------------------------------------------

TEST(WebRtcIceSeed, ASeedCountsOnlyUntilASessionSuppliesItsOwnServers) {
    TestClock clock;
    WebRtcEnvironment environment;
    Attempt a(environment, clock);
    Attempt b(environment, clock);

    environment.seedIceServers({});
    EXPECT_FALSE(environment.seededIceServers());
    environment.seedIceServers(servers("stun:seed-1.example:3478"));
    environment.seedIceServers(servers("stun:seed-2.example:3478"));
    EXPECT_EQ(environment.seededIceServers(), servers("stun:seed-2.example:3478"));
    environment.seedIceServers({});
    EXPECT_EQ(environment.seededIceServers(), servers("stun:seed-2.example:3478"));

    test::run(a.session.updateIceServers(servers("stun:session-a.example:3478")));
    EXPECT_EQ(environment.seededIceServers(), servers("stun:session-a.example:3478"));
    environment.seedIceServers(servers("stun:seed-3.example:3478"));
    EXPECT_EQ(environment.seededIceServers(), servers("stun:session-a.example:3478"));

    // Another session's servers still win; the region list never does again.
    test::run(b.session.updateIceServers(servers("stun:session-b.example:3478")));
    environment.seedIceServers(servers("stun:seed-4.example:3478"));
    EXPECT_EQ(environment.seededIceServers(), servers("stun:session-b.example:3478"));
}

// ---- the selected candidate pair -----------------------------------------------------------

QJsonObject pair(const char* id, const char* state, const QJsonValue& nominated = {}, const QJsonValue& selected = {}) {
    QJsonObject report{{"id", id}, {"type", "candidate-pair"}, {"state", state}};
    if (!nominated.isNull()) report.insert("nominated", nominated);
    if (!selected.isNull()) report.insert("selected", selected);
    return report;
}

QJsonObject transport(const QJsonValue& selectedPairId) {
    return {{"id", "transport-1"}, {"type", "transport"}, {"selectedCandidatePairId", selectedPairId}};
}

struct PairCase {
    const char* name;
    QList<QJsonObject> reports;
    std::optional<QString> selected;
};

TEST(WebRtcSelectedPair, TheTransportNamesItElseASucceededNominatedPair) {
    const PairCase cases[] = {
        {"no reports", {}, std::nullopt},
        {"named by the transport, over a nominated pair",
         {pair("nominated", "succeeded", true), transport("named"), pair("named", "in-progress")},
         "named"},
        {"the transport names a missing report", {transport("gone"), pair("nominated", "succeeded", true)}, "nominated"},
        {"the transport's id is not a text", {transport(7), pair("nominated", "succeeded", true)}, "nominated"},
        {"nominated as the text \"true\"", {pair("p", "succeeded", "true")}, "p"},
        {"selected", {pair("p", "succeeded", false, true)}, "p"},
        {"the first of two", {pair("one", "succeeded", true), pair("two", "succeeded", true)}, "one"},
        {"succeeded but not nominated", {pair("p", "succeeded", false)}, std::nullopt},
        {"nominated but still checking", {pair("p", "in-progress", true)}, std::nullopt},
        {"selected as a text", {pair("p", "succeeded", false, "true")}, std::nullopt},
        {"a pair without state or nomination, as webrtcbin writes it",
         {QJsonObject{{"id", "p"}, {"type", "candidate-pair"}, {"localCandidateId", "l"}}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto selected = WebRtcSession::selectedPair(c.reports);
        EXPECT_EQ(selected ? std::optional(selected->value("id").toString()) : std::nullopt, c.selected) << c.name;
    }
}

std::string dump(const QList<QJsonObject>& reports) {
    QJsonArray array;
    for (const QJsonObject& report : reports) array.append(report);
    return QJsonDocument(array).toJson().toStdString();
}

TEST_F(WebRtcOnStandin, TheLoopbackConnectionHasASelectedPairOfHostCandidates) {
    Attempt& a = attempt();
    auto started = open(a, false);
    ASSERT_TRUE(offerSent(a));
    // No answer yet: reports, but no pair chosen.
    EXPECT_FALSE(WebRtcSession::selectedPair(test::run(a.session.statsReports())));

    Attempt& b = attempt();
    auto running = open(b);
    ASSERT_TRUE(test::waitUntil([&] { return b.videoReady > 0; }, 30s)) << log.lines().join('\n').toStdString();
    const auto reports = test::run(b.session.statsReports());
    const auto selected = WebRtcSession::selectedPair(reports);
    ASSERT_TRUE(selected) << dump(reports);
    EXPECT_EQ(selected->value("type").toString(), "candidate-pair");
    const auto index = byId(reports);
    for (const char* side : {"localCandidateId", "remoteCandidateId"}) {
        const QJsonObject candidate = index.value(selected->value(side).toString());
        EXPECT_EQ(candidate.value("address").toString(), "127.0.0.1") << side;
        EXPECT_EQ(candidate.value("candidateType").toString(), "host") << side;
        EXPECT_TRUE(candidate.value("port").isDouble()) << side;
    }

    test::run(b.session.dispose());
    EXPECT_THROW(test::run(b.session.statsReports()), WebRtcSessionError);
}

TEST_F(WebRtcOnStandin, TheVideoStreamsReportIsVideoAndCarriesTheDecodersFigures) {
    Attempt& a = attempt();
    auto started = open(a);
    ASSERT_TRUE(test::waitUntil([&] { return a.videoReady > 0; }, 30s));
    const auto reports = test::run(a.session.statsReports());
    int video = 0;
    int audio = 0;
    for (const QJsonObject& report : reports) {
        if (report.value("type") != "inbound-rtp") continue;
        if (report.value("kind") == "video") {
            ++video;
            EXPECT_GT(report.value("framesDecoded").toDouble(), 0);
            EXPECT_GT(report.value("bytesReceived").toDouble(), 0);
        } else if (report.value("kind") == "audio") {
            ++audio;
            EXPECT_FALSE(report.contains("framesDecoded"));
        }
    }
    EXPECT_EQ(video, 1);
    EXPECT_EQ(audio, 1);
}

// ---- retirement ----------------------------------------------------------------------------

enum class OpeningEnds { renders, fails, closes, isDisposed, tenSecondsPass };

struct RetirementCase {
    const char* name;
    OpeningEnds how;
};
void PrintTo(const RetirementCase& c, std::ostream* out) { *out << c.name; }

class WebRtcRetiring : public WebRtcOnStandin {
protected:
    // A close begins on the Qt thread when the clock reaches it (the test clock runs what its
    // ticks resume before advance() returns), so none has begun when the count still stands.
    bool staysRetiring(int count) {
        test::drainEvents();
        return environment.retiring() == count;
    }

    // Starts a session up to its offer: it has a connection of its own, and opens no further.
    void offered(Attempt& a) {
        pending_.append(start(a.session.start(ApiStreamSession(QJsonObject{{"ice_servers", QJsonArray()}}))));
        ASSERT_TRUE(offerSent(a));
    }

private:
    QList<std::shared_ptr<Outcome<void>>> pending_;
};

class WebRtcRetirement : public WebRtcRetiring, public ::testing::WithParamInterface<RetirementCase> {};

TEST_P(WebRtcRetirement, OldConnectionsWaitForTheOpeningSessionToEnd) {
    const OpeningEnds how = GetParam().how;
    Attempt& opening = attempt();
    const ApiStreamSession session = streamSession();
    auto started = start(opening.session.start(session));   // its offer waits: the gateway is not dialled
    ASSERT_TRUE(offerSent(opening));
    Attempt& first = attempt();
    Attempt& second = attempt();
    offered(first);
    offered(second);

    const std::chrono::milliseconds gap = WebRtcSession::retireAfter / 2;   // between the two disposals
    const std::chrono::milliseconds past = WebRtcSession::retireAfter * 2;  // both past their own delay
    test::run(first.session.dispose());
    clock.advance(gap);
    test::run(second.session.dispose());
    clock.advance(past);
    EXPECT_TRUE(staysRetiring(2));

    int ownRetiring = 0;
    switch (how) {
    case OpeningEnds::renders:
        test::run(opening.connection.dial(session));
        ASSERT_TRUE(test::waitUntil([&] { return opening.videoReady > 0; }, 30s)) << log.lines().join('\n').toStdString();
        break;
    case OpeningEnds::fails: WebRtcSessionProbe::reportConnectionState(opening.session, "failed"); break;
    case OpeningEnds::closes: WebRtcSessionProbe::reportConnectionState(opening.session, "closed"); break;
    case OpeningEnds::isDisposed:
        test::run(opening.session.dispose());
        ownRetiring = 1;
        break;
    case OpeningEnds::tenSecondsPass:
        clock.advance(WebRtcSession::openingLimit - gap - past - 1ms);
        EXPECT_TRUE(staysRetiring(2));
        clock.advance(1ms);
        break;
    }
    EXPECT_TRUE(closedDownTo(ownRetiring));
    if (ownRetiring == 0) return;
    // The opening one's own connection lives its delay from its disposal.
    clock.advance(WebRtcSession::retireAfter - 1ms);
    EXPECT_TRUE(staysRetiring(1));
    clock.advance(1ms);
    EXPECT_TRUE(closedDownTo(0));
}

INSTANTIATE_TEST_SUITE_P(How, WebRtcRetirement,
                         ::testing::Values(RetirementCase{"renders", OpeningEnds::renders}, RetirementCase{"fails", OpeningEnds::fails},
                                           RetirementCase{"closes", OpeningEnds::closes},
                                           RetirementCase{"isDisposed", OpeningEnds::isDisposed},
                                           RetirementCase{"tenSecondsPass", OpeningEnds::tenSecondsPass}),
                         [](const ::testing::TestParamInfo<RetirementCase>& info) { return std::string(info.param.name); });

TEST_F(WebRtcRetiring, EachConnectionLivesTwoSecondsAfterItsOwnDisposal) {
    Attempt& opening = attempt();
    offered(opening);
    Attempt& first = attempt();
    Attempt& second = attempt();
    offered(first);
    offered(second);

    const std::chrono::milliseconds gap = std::chrono::milliseconds(WebRtcSession::retireAfter) * 3 / 4;
    test::run(first.session.dispose());
    clock.advance(gap);
    test::run(second.session.dispose());
    // The opening ends early: each connection still has its own 2 s to live.
    WebRtcSessionProbe::reportConnectionState(opening.session, "failed");
    clock.advance(WebRtcSession::retireAfter - gap - 1ms);
    EXPECT_TRUE(staysRetiring(2));
    clock.advance(1ms);
    EXPECT_TRUE(closedDownTo(1));
    clock.advance(gap - 1ms);
    EXPECT_TRUE(staysRetiring(1));
    clock.advance(1ms);
    EXPECT_TRUE(closedDownTo(0));
}

TEST_F(WebRtcRetiring, WithNothingOpeningAConnectionClosesAfterTwoSeconds) {
    Attempt& a = attempt();
    offered(a);
    test::run(a.session.dispose());
    clock.advance(WebRtcSession::retireAfter - 1ms);
    EXPECT_TRUE(staysRetiring(1));
    clock.advance(1ms);
    EXPECT_TRUE(closedDownTo(0));
}

// A process at its end takes down every connection at once: one waiting out its retirement,
// one still negotiating and one whose owner will never close it. Retirement, once its time
// comes, finds its connection closed and ends quietly.
TEST_F(WebRtcRetiring, StoppingEveryPipelineTakesRetiredNegotiatingAndOrphanedOnesToNull) {
    // Earlier tests' connections may still be on their way down on the pool.
    ASSERT_TRUE(test::waitUntil([] { return WebRtcPeer::livePipelineCount() == 0; }));
    Attempt& negotiating = attempt();
    offered(negotiating);
    Attempt& retired = attempt();
    offered(retired);
    test::run(retired.session.dispose());
    std::unique_ptr<WebRtcPeer> orphan = test::run(WebRtcPeer::create({}, true));
    EXPECT_EQ(WebRtcPeer::livePipelineCount(), 3);
    EXPECT_TRUE(staysRetiring(1));

    EXPECT_EQ(test::run(WebRtcPeer::stopAll(5s)), true);
    EXPECT_EQ(WebRtcPeer::livePipelineCount(), 0);
    EXPECT_EQ(negotiating.session.phase(), WebRtcSession::Phase::awaitingAnswer);
    EXPECT_THROW(test::run(orphan->stats()), std::runtime_error);

    // The negotiating session holds retirement back until its opening window ends.
    clock.advance(WebRtcSession::openingLimit + WebRtcSession::retireAfter);
    EXPECT_TRUE(closedDownTo(0));
    orphan.reset();
    EXPECT_TRUE(test::waitUntil([] { return WebRtcPeer::livePipelineCount() == 0; }));
}

// ---- what the Qt thread asks of webrtcbin -------------------------------------------------

TEST_F(WebRtcOnStandin, AStartReadsEachDescriptionOnceWhateverComesAfterIt) {
    Attempt& a = attempt();
    auto started = open(a);
    // Candidates both ways, both tracks and the connection up: each used to read a description.
    ASSERT_TRUE(test::waitUntil([&] { return a.videoReady > 0 && a.audioReady && a.states.contains("connected"); }, 30s))
        << log.lines().join('\n').toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return started->done; }));
    const WebRtcPeer::LockedCalls calls = a.session.lockedCalls();
    EXPECT_EQ(calls.localDescriptionReads, 1);   // the offer as sent, with its gathered candidates
    EXPECT_EQ(a.session.videoStreamIds(), QStringList{"phone"});   // still read from the answer
}

TEST_F(WebRtcOnStandin, TheConnectivityChecksAreWatchedNoMoreOftenThanThePeriod) {
    Attempt& a = attempt();
    auto started = open(a, false);   // no answer: ICE never connects, so the watch goes on
    ASSERT_TRUE(offerSent(a));
    const int timers = clock.activeTimers();
    const auto requests = [&] { return a.session.lockedCalls().statsRequests; };
    // Each look asks, waits for webrtcbin's reply, and only then sleeps for the period.
    const auto sleeping = [&] { return test::waitUntil([&] { return clock.activeTimers() == timers + 1; }); };

    WebRtcSessionProbe::watchChecks(a.session);
    EXPECT_EQ(requests(), 1);
    ASSERT_TRUE(sleeping());
    clock.advance(WebRtcSession::checkWatchPeriod - 1ms);
    EXPECT_EQ(requests(), 1);
    clock.advance(1ms);
    EXPECT_EQ(requests(), 2);
    ASSERT_TRUE(sleeping());

    // The watch gives up at its limit.
    int looks = requests();
    for (auto watched = WebRtcSession::checkWatchPeriod; watched < WebRtcSession::checkWatchLimit; watched += WebRtcSession::checkWatchPeriod) {
        clock.advance(WebRtcSession::checkWatchPeriod);
        if (requests() == looks) break;
        looks = requests();
        ASSERT_TRUE(sleeping());
    }
    const int last = requests();
    EXPECT_LE(last, int(WebRtcSession::checkWatchLimit / WebRtcSession::checkWatchPeriod) + 1);
    clock.advance(WebRtcSession::checkWatchLimit);
    test::drainEvents();
    EXPECT_EQ(requests(), last);
}

// ---- who owns the renderer -----------------------------------------------------------------

TEST_F(WebRtcOnStandin, AHeldRendererOutlivesDisposeUntilRetirementThenGoesNull) {
    Attempt& a = attempt();
    QPointer<VideoRenderer> held;   // as a viewer keeps it
    QObject::connect(&a.session, &WebRtcSession::videoTrackReady, [&](const QPointer<VideoRenderer>& renderer) { held = renderer; });
    auto started = open(a);
    ASSERT_TRUE(test::waitUntil([&] { return held && held->framesShown() > 0; }, 30s)) << log.lines().join('\n').toStdString();

    test::run(a.session.dispose());
    EXPECT_TRUE(a.session.renderer().isNull());
    // Detached, it keeps its last picture for as long as the connection lives on.
    ASSERT_FALSE(held.isNull());
    EXPECT_FALSE(held->frame().isNull());

    clock.advance(WebRtcSession::retireAfter);
    ASSERT_TRUE(test::waitUntil([&] { return environment.retiring() + environment.closing() == 0; }));
    EXPECT_TRUE(held.isNull());
}

TEST_F(WebRtcOnStandin, ARendererGoesWithASessionDroppedWithoutDispose) {
    auto dropped = std::make_unique<Attempt>(environment, clock);
    auto started = open(*dropped);
    ASSERT_TRUE(test::waitUntil([&] { return dropped->videoReady > 0; }, 30s)) << log.lines().join('\n').toStdString();
    const QPointer<VideoRenderer> held = dropped->session.renderer();
    ASSERT_FALSE(held.isNull());
    dropped.reset();
    EXPECT_TRUE(held.isNull());
}

}  // namespace
