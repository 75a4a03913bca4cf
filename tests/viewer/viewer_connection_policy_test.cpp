#include "viewer_test_fixture.h"

#include "support/stream_policy_case.h"

using namespace std::chrono_literals;
using test::waitUntil;

// The connection's policy as the user meets it: each way an attempt can fail, the phase the
// stream comes to and the words on the screen.

namespace {

using Phase = PhoneStream::Phase;

// Declared ahead because the case type takes the fixture as its template argument, while the
// fixture in turn names the case type as its parameter.
class ViewerConnectionPolicyTest;

using PolicyCase = test::StreamPolicyCase<ViewerConnectionPolicyTest>;

// The using-declarations give inherited helpers public access, so that refuseSession and the
// table's lambdas, which are not members, can call them.
class ViewerConnectionPolicyTest : public ViewerScreenTest, public testing::WithParamInterface<PolicyCase> {
public:
    using ViewerScreenTest::answerSessions;
    using ViewerScreenTest::fakeSession;
    using ViewerScreenTest::passTime;
    using ViewerScreenTest::refusal;
    using ViewerScreenTest::streaming;
    using ViewerScreenTest::tickets;
    // Used by the provoke steps, which run after open(); arrange steps run before it.
    ViewerScreen& shown() { return *viewer; }
    TestClock& testClock() { return clock; }
};

void refuseSession(ViewerConnectionPolicyTest& t, int status, const char* code, const char* message) {
    t.answerSessions({ViewerConnectionPolicyTest::refusal(status, code, message)});
}

const PolicyCase policyCases[] = {
    {"PhoneNotReady", [](auto& t) { refuseSession(t, 409, "device_not_ready", "The phone is not running yet."); }, {},
     Phase::retrying, std::nullopt, false, QStringLiteral("This phone is starting. It will be ready shortly.")},
    {"PhoneInUse", [](auto& t) { refuseSession(t, 409, "device_in_use", "Someone else is using this phone."); }, {},
     Phase::held, QStringLiteral("Someone else is using this phone.")},
    {"SessionRefused", [](auto& t) { refuseSession(t, 403, "forbidden", "Streaming is off for this phone."); }, {},
     Phase::failed, QStringLiteral("Streaming is off for this phone.")},
    {"DeadGatewayPort",
     [](auto& t) {
         // The session is granted here. What fails is the dial to the address it carries, where
         // the port is closed.
         t.answerSessions({ViewerConnectionPolicyTest::fakeSession(QStringLiteral("ss_dead"),
                                                                   QStringLiteral("ws://127.0.0.1:%1").arg(test::closedPort()))});
     },
     {}, Phase::failed, QStringLiteral("Could not reach the gateway ("), true},
    {"TicketRefusedOnBothDials", [](auto&) { test::Standin::shared().control("gateway/refuse", QJsonObject{{"times", 2}}); }, {},
     Phase::failed, PhoneStream::ticketExpiredText},
    {"Close1008",
     {},
     [](auto& t) {
         t.streaming();
         test::Standin::shared().control("gateway/close", QJsonObject{{"code", 1008}});
     },
     Phase::held, QStringLiteral("The connection was sending too much. Try again")},
    {"Close4401SignedOut",
     {},
     [](auto& t) {
         t.streaming();
         // Same close code as the next row: only the reason tells a stream that is held from one
         // that reconnects.
         test::Standin::shared().control("gateway/close", QJsonObject{{"code", 4401}, {"reason", "control plane refused"}});
     },
     Phase::held, QStringLiteral("This stream ended because you were signed out")},
    {"Close4401Streaming",
     {},
     [](auto& t) {
         // Not the control plane's: the ticket ran out under a live stream, which comes back on it.
         t.streaming();
         test::Standin::shared().control("gateway/close", QJsonObject{{"code", 4401}, {"reason", "ticket expired"}});
         // The stream was live before the close and is to be live again, so without this wait the
         // test's last check could match the old connection.
         ASSERT_TRUE(waitUntil([&] { return t.shown().stream().phase() == Phase::reconnecting; }, 30s));
         // No time passes: the second ticket is expected without any delay before the retry.
         t.testClock().advance(0ms);
         ASSERT_TRUE(waitUntil([&] { return t.tickets().size() == 2; }, 30s));
     },
     Phase::live, std::nullopt, false, std::nullopt, QList{PhoneStream::Ticket::fresh, PhoneStream::Ticket::inHand}},
    {"NoFirstMedia", [](auto&) { test::Standin::shared().control("gateway/phone", QJsonObject{{"media", "png"}, {"frames", 0}}); },
     [](auto& t) {
         // Once silent for 8 s it tries again; the second try is given 20 s.
         ASSERT_TRUE(waitUntil([&] { return t.shown().stream().phase() == Phase::media; }, 30s));
         t.passTime(PhoneStream::firstMediaWait);
         // The first try was in the media phase too, so the phase alone would not show that the
         // second has begun and that its 20 s may start.
         ASSERT_TRUE(waitUntil([&] { return t.shown().reconnecting() && t.shown().stream().phase() == Phase::media; }, 30s));
         t.passTime(PhoneStream::laterMediaWait, 250ms);
     },
     Phase::failed, PhoneStream::noPictureText},
};

TEST_P(ViewerConnectionPolicyTest, LeadsToItsPhaseWithItsWords) {
    const PolicyCase& c = GetParam();
    signIn();
    if (c.arrange) c.arrange(*this);
    open();
    if (c.provoke) c.provoke(*this);
    ASSERT_TRUE(waitUntil([&] { return viewer->stream().phase() == c.phase; }, 30s)) << phaseNames();
    const PhoneStream::State& now = viewer->stream().state();
    test::expectOutcome(c, now, tickets());
    // What the screen shows is what the stream says.
    EXPECT_EQ(viewer->message(), now.message);
    // Rows without a message, such as Close4401Streaming, must show no card at all.
    EXPECT_EQ(bool(viewer->problemCard()), now.message.has_value());
}

// The row's name ends the test's name, as in LeadsToItsPhaseWithItsWords/Close1008. GoogleTest
// needs these names unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Failures, ViewerConnectionPolicyTest, testing::ValuesIn(policyCases),
                         [](const testing::TestParamInfo<PolicyCase>& info) { return std::string(info.param.name); });

}  // namespace
