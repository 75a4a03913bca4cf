#include "webrtc_fixture.h"

#include "api/api_config.h"
#include "api/rozorodive_api.h"
#include "models/rozor_odive.h"
#include "stream/phone_stream.h"
#include "stream/stream_session_calls.h"
#include "util/detach.h"

#include "support/gateway_time.h"
#include "support/stream_course.h"
#include "support/stream_policy_case.h"

#include <algorithm>

using namespace std::chrono_literals;
using namespace stream_test;
using test::waitUntil;

// The connection's policy on the stream alone: each way an attempt can fail against the
// stand-in, the phase the stream comes to, and the words the user reads.

namespace {

using Phase = PhoneStream::Phase;
using Ticket = PhoneStream::Ticket;

// Defined above the table because both are initialised at run time, in the order they stand in the
// file, and the first row copies this string.
const QString starting = QStringLiteral("Starting");

// Declared ahead of its definition because the case type names the fixture, while the fixture
// derives from an interface that takes the case type.
class PhoneStreamPolicy;

using PolicyCase = test::StreamPolicyCase<PhoneStreamPolicy>;

class PhoneStreamPolicy : public WebRtcOnStandin, public testing::WithParamInterface<PolicyCase> {
public:
    void SetUp() override {
        WebRtcOnStandin::SetUp();
        ApiConfig::setBaseUrlOverride(standin().url().toString());
        // Called on the class, not on a stream: what it clears outlives one stream, and would
        // otherwise carry over from one row to the next.
        PhoneStream::forgetGateways();
        test::run(api.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
        phone.id = QStringLiteral("ph-1001");
        phone.status = DeviceStatus::online;
        PhoneStream::Needs needs;
        needs.service = [this] { return service; };
        needs.notReadyNote = [] { return std::optional(starting); };
        needs.phone = [this] { return &phone; };
        needs.webRtc = [this]() -> WebRtcEnvironment& { return environment; };
        // No screen exists here, so the live phase stands for a picture being shown. The lambda
        // reads `stream` when it is called, which must not happen before the assignment below is
        // done.
        needs.pictureShown = [this] { return stream->phase() == Phase::live; };
        stream = std::make_unique<PhoneStream>(phone.id, clock, needs);
        // Connected after construction, so the list starts with the first change and does not hold
        // the state the stream was made in.
        QObject::connect(stream.get(), &PhoneStream::changed, [this] { states.append(stream->state()); });
    }
    void TearDown() override {
        stream->dispose();
        stream->leave(service, [](QCoro::Task<> close) { detach(std::move(close), QStringLiteral("test")); });
        stream.reset();
        WebRtcOnStandin::TearDown();
        ApiConfig::setBaseUrlOverride({});
    }

    void answerSessions(const QJsonArray& answers) {
        standin().script(QStringLiteral("POST"), QStringLiteral("/v1/devices/ph-1001/sessions"), answers);
    }
    // Builds one scripted answer: the HTTP status beside a body of the form error, then code and
    // message. In the held and failed rows the message comes back word for word as what the user
    // reads.
    static QJsonObject refusal(int status, const char* code, const char* message) {
        return {{"status", status}, {"body", QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message}}}}}};
    }
    // A failed ASSERT returns from this helper only, so the calling row runs on; the phases seen
    // so far are printed with the failure.
    void live() { ASSERT_TRUE(waitUntil([&] { return stream->phase() == Phase::live; }, 30s)) << phaseNames(); }
    void advance(std::chrono::milliseconds by) { clock.advance(by); }
    // Passes the time in steps of 250 ms instead of one jump. The link is looked up through a
    // lambda because a retry during that time can replace it.
    void passTime(std::chrono::milliseconds total) {
        test::passGatewayTime(clock, [this] { return stream->link(); }, total, 250ms);
    }
    QList<Ticket> tickets() const { return test::ticketsOf(states); }
    std::string phaseNames() const { return test::phaseNamesOf(states); }

    RozorOdiveApi api;
    std::shared_ptr<StreamService> service = StreamSessionCalls::serviceOf(api);
    RozorOdive phone;
    std::unique_ptr<PhoneStream> stream;
    QList<PhoneStream::State> states;
};

// The reason decides the outcome for 4401: "control plane refused" ends in a hold, while "ticket
// expired" under a live stream leads to a reconnect.
void closeGateway(int code, const char* reason = "") {
    test::Standin::shared().control("gateway/close", QJsonObject{{"code", code}, {"reason", reason}});
}

// Each row gives name, arrange, provoke, phase and message; an empty step is skipped. The later
// values are needed only where a row differs: the flag set for the dead port goes with a message
// given only up to its open bracket, then come the note and the expected tickets in order.
const PolicyCase policyCases[] = {
    {"PhoneNotReady",
     [](auto& t) { t.answerSessions({PhoneStreamPolicy::refusal(409, "device_not_ready", "The phone is not running yet.")}); },
     {}, Phase::retrying, std::nullopt, false, starting},
    {"PhoneInUse",
     [](auto& t) { t.answerSessions({PhoneStreamPolicy::refusal(409, "device_in_use", "Someone else is using this phone.")}); },
     {}, Phase::held, QStringLiteral("Someone else is using this phone.")},
    {"SessionRefused",
     [](auto& t) { t.answerSessions({PhoneStreamPolicy::refusal(403, "forbidden", "Streaming is off for this phone.")}); }, {},
     Phase::failed, QStringLiteral("Streaming is off for this phone.")},
    {"ServiceDown",
     [](auto& t) { t.answerSessions({PhoneStreamPolicy::refusal(503, "unavailable", "The service is down for a moment.")}); },
     {}, Phase::failed, QStringLiteral("The service is down for a moment.")},
    {"DeadGatewayPort",
     [](auto& t) {
         // The session itself is granted, so the failure falls at the dial, on a port where
         // nothing listens.
         t.answerSessions({QJsonObject{{"status", 200},
                                       {"body", QJsonObject{{"session_id", "ss_dead"},
                                                            {"device_id", "ph-1001"},
                                                            {"gateway_url", QStringLiteral("ws://127.0.0.1:%1").arg(test::closedPort())},
                                                            {"ticket", "tk_secret_ticket"},
                                                            {"ice_servers", QJsonArray()}}}}});
     },
     {}, Phase::failed, QStringLiteral("Could not reach the gateway ("), true},
    // The refused ticket's session gives a renewed one for the second dial.
    {"TicketRefusedOnce", [](auto&) { test::Standin::shared().control("gateway/refuse", QJsonObject{{"times", 1}}); },
     [](auto& t) { t.live(); }, Phase::live, std::nullopt, false, std::nullopt, QList{Ticket::fresh, Ticket::renewed}},
    {"TicketRefusedOnBothDials", [](auto&) { test::Standin::shared().control("gateway/refuse", QJsonObject{{"times", 2}}); },
     {}, Phase::failed, PhoneStream::ticketExpiredText},
    {"Close1008",
     {},
     [](auto& t) {
         t.live();
         closeGateway(1008);
     },
     Phase::held, QStringLiteral("The connection was sending too much. Try again")},
    {"Close4401SignedOut",
     {},
     [](auto& t) {
         t.live();
         closeGateway(4401, "control plane refused");
     },
     Phase::held, QStringLiteral("This stream ended because you were signed out")},
    {"Close4401Streaming",
     {},
     [](auto& t) {
         // Not the control plane's: the ticket ran out under a live stream, which comes back on it.
         t.live();
         closeGateway(4401, "ticket expired");
         // Seeing the reconnecting phase first proves that the stream left live; the row's final
         // wait for live could otherwise be met by the old connection.
         ASSERT_TRUE(waitUntil([&] { return t.stream->phase() == Phase::reconnecting; }, 30s));
         // The first reconnect is due at once, but through a timer on the test clock, so it needs
         // a move of 0 ms to fire.
         t.advance(0ms);
         ASSERT_TRUE(waitUntil([&] { return t.tickets().size() == 2; }, 30s));
     },
     Phase::live, std::nullopt, false, std::nullopt, QList{Ticket::fresh, Ticket::inHand}},
    {"Close4409Replaced",
     {},
     [](auto& t) {
         t.live();
         closeGateway(4409);
     },
     Phase::held, QStringLiteral("This phone was opened on another device")},
    {"Close4429InUse",
     {},
     [](auto& t) {
         t.live();
         closeGateway(4429);
     },
     Phase::held, QStringLiteral("Someone else is watching this phone right now")},
    {"NoFirstMedia", [](auto&) { test::Standin::shared().control("gateway/phone", QJsonObject{{"media", "png"}, {"frames", 0}}); },
     [](auto& t) {
         // Once silent for 8 s it tries again; the second try is given 20 s.
         ASSERT_TRUE(waitUntil([&] { return t.stream->phase() == Phase::media; }, 30s)) << t.phaseNames();
         t.passTime(PhoneStream::firstMediaWait);
         // Both attempts pass through the media phase, so the reconnecting flag is what tells the
         // second from the first.
         ASSERT_TRUE(waitUntil([&] { return t.stream->state().reconnecting && t.stream->phase() == Phase::media; }, 30s))
             << t.phaseNames();
         // The retry is one change: the silent attempt never shows as no longer loading first.
         EXPECT_TRUE(std::ranges::none_of(t.states, [](const PhoneStream::State& s) { return s.phase == Phase::media && !s.loading; }))
             << t.phaseNames();
         t.passTime(PhoneStream::laterMediaWait);
     },
     Phase::failed, PhoneStream::noPictureText},
    {"BusyPhoneWithoutAPicture",
     [](auto&) {
         test::Standin::shared().control("gateway/phone", QJsonObject{{"media", "png"}, {"frames", 0}});
         // Sent on connect, so the phone is known to be busy before its picture is waited for.
         test::Standin::shared().control(
             "gateway/send",
             QJsonObject{{"message", QJsonObject{{"type", "error"}, {"payload", QJsonObject{{"code", "phone_busy"}}}}}, {"on_connect", true}});
     },
     [](auto& t) {
         // A busy phone is given 135 s for its picture, and not retried meanwhile.
         ASSERT_TRUE(waitUntil([&] { return t.stream->phase() == Phase::media && t.stream->state().phoneBusy; }, 30s))
             << t.phaseNames();
         EXPECT_EQ(t.stream->state().note, PhoneStream::busyNote);
         t.passTime(PhoneStream::busyMediaWait - 1s);
         EXPECT_EQ(t.stream->phase(), Phase::media);
         // One session request after 134 s shows that no second attempt was made; the last second
         // then ends the wait.
         EXPECT_EQ(test::Standin::shared().sentCount(QStringLiteral("POST"), QStringLiteral("/v1/devices/ph-1001/sessions")), 1);
         t.passTime(1s);
     },
     Phase::failed, PhoneStream::stillBusyText},
};

TEST_P(PhoneStreamPolicy, LeadsToItsPhaseWithItsWords) {
    const PolicyCase& c = GetParam();
    if (c.arrange) c.arrange(*this);
    // Started without waiting for it, so that the provoke step can act while the attempt is under
    // way.
    detach(stream->start(), QStringLiteral("test"));
    if (c.provoke) c.provoke(*this);
    // Loading is checked too, since the phase alone can be right while the attempt is still going
    // on.
    ASSERT_TRUE(waitUntil([&] { return stream->phase() == c.phase && !stream->state().loading; }, 30s)) << phaseNames();
    test::expectOutcome(c, stream->state(), tickets());
    // Counts edits that asked for a phase with no edge from the current one. Any such move fails
    // the row, even if the end is right.
    EXPECT_EQ(stream->strayMoves(), 0) << phaseNames();
}

// The row's name becomes part of the test's name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Failures, PhoneStreamPolicy, testing::ValuesIn(policyCases),
                         [](const testing::TestParamInfo<PolicyCase>& info) { return std::string(info.param.name); });

}  // namespace
