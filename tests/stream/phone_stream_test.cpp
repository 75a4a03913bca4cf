/*
 * Checks the rules of PhoneStream with no network: which phase may follow which, what each failure
 * leads to, and how the timed waits end. A test usually makes a stream on a TestClock, walks it
 * with update() to the phase it needs, calls the event's method directly and reads the state and
 * the signals. Phases have to be walked edge by edge, because a move without an edge is refused
 * and counted. Timers fire only when the clock is advanced, and even a reconnect due at once needs
 * an advance of 0 ms. A probe sets the two private fields that a real start would have set.
 */
#include "stream/phone_stream.h"

#include "api/api_exception.h"
#include "models/rozor_odive.h"
#include "stream/app_socket.h"
#include "stream/stream_reconnector.h"
#include "stream/stream_service.h"
#include "util/shared_completion.h"

#include "support/run_task.h"
#include "support/test_clock.h"

#include <QCoreApplication>
#include <QFuture>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// Puts a stream at a step of its attempt as `start` leaves it there, for the rules that read
// the step.
class PhoneStreamProbe {
public:
    // The class stands outside the unnamed namespace because it reaches private members: the
    // stream has to name it as a friend, and a class of that name inside the unnamed namespace
    // would be a different one.
    explicit PhoneStreamProbe(PhoneStream& stream) : stream_(stream) {}
    // The stage is the step a failure is judged by: the same kind of break reads "Could not reach
    // the gateway" at "dial" and "Stream handshake failed" at "webrtc".
    void setStage(QString stage) { stream_.stage_ = std::move(stage); }
    // While this is set, an ordinary link end or ICE failure is not taken as a drop, because the
    // attempt's own failure will report it.
    void setConnecting(bool connecting) { stream_.connecting_ = connecting; }

private:
    // Held by reference, so the stream must outlive the probe; the tests use probes as temporaries
    // within one statement.
    PhoneStream& stream_;
};

namespace {

using StreamPhase = PhoneStream::Phase;
using VerdictKind = PhoneStream::Verdict::Kind;

// Moves `stream` along the edges of a first attempt to live.
void goLive(PhoneStream& stream) {
    // One update for each phase, since each edit is checked against the phase before it; going
    // from session straight to live would be refused. The connecting flag is left as it was.
    for (const StreamPhase phase : {StreamPhase::session, StreamPhase::dial, StreamPhase::negotiate, StreamPhase::media, StreamPhase::live})
        stream.update([phase](PhoneStream::State& s) { s.phase = phase; });
}

// The check is a static function of two phases, so no stream is needed.
TEST(PhoneStreamPhases, MoveOnlyAlongTheirEdges) {
    struct Case {
        StreamPhase from;
        StreamPhase to;
        bool allowed;
    };
    // A choice of telling pairs, not the full table. The pair from live to live matters because an
    // edit that leaves the phase alone counts as a move to the same phase and must pass.
    const Case cases[] = {
        {StreamPhase::wake, StreamPhase::session, true},
        {StreamPhase::session, StreamPhase::dial, true},
        {StreamPhase::dial, StreamPhase::negotiate, true},
        {StreamPhase::negotiate, StreamPhase::media, true},
        {StreamPhase::media, StreamPhase::live, true},
        {StreamPhase::negotiate, StreamPhase::live, true},      // the first picture beats the handshake's end
        {StreamPhase::dial, StreamPhase::live, true},           // ... even its start
        {StreamPhase::wake, StreamPhase::reconnecting, true},   // a retired link's late end
        {StreamPhase::failed, StreamPhase::live, true},         // a late picture mends a failed wait
        {StreamPhase::live, StreamPhase::reconnecting, true},
        {StreamPhase::reconnecting, StreamPhase::session, true},
        {StreamPhase::dial, StreamPhase::retrying, true},
        {StreamPhase::retrying, StreamPhase::session, true},
        {StreamPhase::live, StreamPhase::held, true},
        {StreamPhase::held, StreamPhase::session, true},       // the user retries
        {StreamPhase::held, StreamPhase::wake, true},
        {StreamPhase::failed, StreamPhase::session, true},
        {StreamPhase::wake, StreamPhase::failed, true},
        {StreamPhase::live, StreamPhase::live, true},
        // No skipping ahead, no leaving a hold but by a new attempt.
        {StreamPhase::session, StreamPhase::live, false},
        {StreamPhase::wake, StreamPhase::dial, false},
        {StreamPhase::session, StreamPhase::negotiate, false},
        {StreamPhase::live, StreamPhase::media, false},
        {StreamPhase::held, StreamPhase::failed, false},
        {StreamPhase::held, StreamPhase::live, false},
        {StreamPhase::held, StreamPhase::reconnecting, false},
        {StreamPhase::live, StreamPhase::retrying, false},
        {StreamPhase::retrying, StreamPhase::live, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((PhoneStream::name(c.from) + QStringLiteral(" -> ") + PhoneStream::name(c.to)).toStdString());
        EXPECT_EQ(PhoneStream::allowed(c.from, c.to), c.allowed);
    }
}

// An edit runs on the state as a whole and is announced once if anything differs afterwards. Here
// three fields change and the count goes from 0 to 1; setting loading to true a second time leaves
// it at 1. Listeners therefore never see half an edit.
TEST(PhoneStreamPhases, AnEditIsOneChange) {
    TestClock clock;
    PhoneStream stream(clock);
    int changes = 0;
    QObject::connect(&stream, &PhoneStream::changed, [&changes] { ++changes; });
    stream.update([](PhoneStream::State& s) {
        s.phase = StreamPhase::session;
        s.loading = true;
        s.note = QStringLiteral("starting");
    });
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(stream.phase(), StreamPhase::session);
    EXPECT_TRUE(stream.state().loading);
    // An edit that changes nothing tells nobody.
    stream.update([](PhoneStream::State& s) { s.loading = true; });
    EXPECT_EQ(changes, 1);
}

#ifdef QT_NO_DEBUG
// Built only where QT_NO_DEBUG is defined. The edit is split: the jump from session to live is
// refused, so the phase stays, while the message set in the same edit is kept. The refusal adds
// one to strayMoves, the counter other tests here expect to be 0.
TEST(PhoneStreamPhases, AMoveWithoutAnEdgeKeepsThePhaseAndTakesTheRest) {
    TestClock clock;
    PhoneStream stream(clock);
    stream.update([](PhoneStream::State& s) { s.phase = StreamPhase::session; });
    stream.update([](PhoneStream::State& s) {
        s.phase = StreamPhase::live;
        s.message = QStringLiteral("kept");
    });
    EXPECT_EQ(stream.phase(), StreamPhase::session);
    EXPECT_EQ(stream.state().message, QStringLiteral("kept"));
    EXPECT_EQ(stream.strayMoves(), 1);
}
#endif

// Sets only the code and the reason; whatever else the end carries keeps its default.
GatewayEnd linkClosed(int code, QString reason = {}) {
    GatewayEnd end;
    end.code = code;
    end.reason = std::move(reason);
    return end;
}

// Each failure of a connect attempt: what it leads to and the words the user would read.
TEST(PhoneStreamPolicy, JudgesEachFailureOfAnAttempt) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        // Set where the error says only that the link was closed. The handshake learns of the
        // close at second hand, so the code that decides the verdict has to come from here.
        std::optional<GatewayEnd> linkEnd;
        QString stage;
        VerdictKind kind;
        QString message;
        // The short cause that goes with a retry. It is empty in the rows judged as hold,
        // ticketExpired or refused.
        QString reason;
    };
    const QString sending = QStringLiteral("The connection was sending too much. Try again");
    // Rows with the same error differ by the link's end. A "closed" state error with 1008 or 4409
    // is a hold, with a bare 4401 an expired ticket, with 4401 and a reason that starts with
    // "Control plane" a signed-out user, and with 1001 a plain broken handshake whose reason is
    // built from the stage: "webrtc failed".
    const Case cases[] = {
        {"the link closed with 1008", std::make_exception_ptr(GatewayEnded(linkClosed(1008))), std::nullopt,
         QStringLiteral("webrtc"), VerdictKind::hold, sending, {}},
        {"the handshake stopped by a link that closed with 1008", std::make_exception_ptr(GatewayStateError("closed")),
         linkClosed(1008), QStringLiteral("webrtc"), VerdictKind::hold, sending, {}},
        {"the handshake stopped by a refused ticket (4401)", std::make_exception_ptr(GatewayStateError("closed")),
         linkClosed(4401), QStringLiteral("webrtc"), VerdictKind::ticketExpired, PhoneStream::ticketExpiredText, {}},
        {"a refused ticket at the dial", std::make_exception_ptr(GatewayTicketExpired()), std::nullopt,
         QStringLiteral("dial"), VerdictKind::ticketExpired, PhoneStream::ticketExpiredText, {}},
        {"4401 for a signed-out user", std::make_exception_ptr(GatewayStateError("closed")),
         linkClosed(4401, QStringLiteral("Control plane said no")), QStringLiteral("webrtc"), VerdictKind::hold,
         QStringLiteral("This stream ended because you were signed out"), {}},
        {"another viewer took the session", std::make_exception_ptr(GatewayStateError("closed")), linkClosed(4409),
         QStringLiteral("webrtc"), VerdictKind::hold, QStringLiteral("This phone was opened on another device"), {}},
        {"a handshake stopped by an ordinary close", std::make_exception_ptr(GatewayStateError("closed")), linkClosed(1001),
         QStringLiteral("webrtc"), VerdictKind::broken, QStringLiteral("Stream handshake failed (closed)"), QStringLiteral("webrtc failed")},
        {"device_not_ready", std::make_exception_ptr(ApiException("device_not_ready", "Not running yet.", false, 409)),
         std::nullopt, QStringLiteral("session"), VerdictKind::notReady, QStringLiteral("Not running yet."),
         QStringLiteral("phone not ready")},
        {"device_in_use", std::make_exception_ptr(ApiException("device_in_use", "Someone else is on it.", false, 409)),
         std::nullopt, QStringLiteral("session"), VerdictKind::inUse, QStringLiteral("Someone else is on it."),
         QStringLiteral("device in use, likely our own session")},
        {"the service failing", std::make_exception_ptr(ApiException("internal", "", true, 503)), std::nullopt,
         QStringLiteral("session"), VerdictKind::transient, plainFailureText(), QStringLiteral("session: internal")},
        {"no network", std::make_exception_ptr(ApiException::network()), std::nullopt, QStringLiteral("session"),
         VerdictKind::transient, ApiException::network().message(), QStringLiteral("session: ") + ApiException::network().code()},
        {"a refused session", std::make_exception_ptr(ApiException("forbidden", "Not yours.", false, 403)), std::nullopt,
         QStringLiteral("session"), VerdictKind::refused, QStringLiteral("Not yours."), {}},
        {"a dead gateway port",
         std::make_exception_ptr(AppSocketError(0, QStringLiteral("Connection refused (ws://127.0.0.1:1/v1/connect?ticket=tk_1)"))),
         std::nullopt, QStringLiteral("dial"), VerdictKind::broken,
         QStringLiteral("Could not reach the gateway (Connection refused (ws://127.0.0.1:1/v1/connect))"),
         QStringLiteral("dial failed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A dial that fails has learnt no host yet.
        const auto verdict = PhoneStream::judge(c.error, c.linkEnd, c.stage, QString());
        EXPECT_EQ(verdict.kind, c.kind);
        // In the dead port row the query is cut out of the socket's text but the closing bracket
        // after it stays: "/v1/connect?ticket=tk_1)" becomes "/v1/connect)".
        EXPECT_EQ(verdict.message, c.message);
        EXPECT_EQ(verdict.reason, c.reason);
        // The log text is held to the same rule as the message, because the socket's error carries
        // the URL with its ticket.
        EXPECT_FALSE(verdict.logText.contains(QStringLiteral("tk_1")));
    }
}

// An attempt driven to its end: each failure and close code, the phase the stream comes to and
// the words the user reads; within an automatic reconnect's run or not.
TEST(PhoneStreamPolicy, EachFailureOfADrivenAttemptLeadsToItsPhaseWithItsWords) {
    using Event = std::function<bool(PhoneStream&, TestClock&)>;
    // Wraps attemptFailed as an event. Its result is true when the caller should connect once more
    // with a fresh ticket; `retried` says that this has been done already, so a second refusal is
    // final.
    const auto fails = [](std::exception_ptr error, bool retried = false) -> Event {
        return [error, retried](PhoneStream& stream, TestClock&) { return stream.attemptFailed(error, retried); };
    };
    // A link's end gives no answer about a fresh ticket, so the event returns false to match the
    // rows' default.
    const auto ends = [](GatewayEnd end) -> Event {
        return [end](PhoneStream& stream, TestClock&) {
            stream.linkEnded(end);
            return false;
        };
    };
    // An API error is reported with `retried` left false, since none of these rows is about the
    // ticket.
    const auto refusal = [&fails](const char* code, const char* message, int status) {
        return fails(std::make_exception_ptr(ApiException(code, message, false, status)));
    };
    struct Case {
        const char* name;
        StreamPhase at;   // session, dial, negotiate (connecting) or live
        bool inReconnect;
        Event event;
        StreamPhase phase;
        // Compared in every row, so an empty value means that no message may be shown. The note
        // below is different: left empty, it is not checked.
        std::optional<QString> message;
        // What the event is expected to return, which is whether the attempt goes round again with
        // a new ticket.
        bool freshTicket = false;
        std::optional<QString> note = std::nullopt;
    };
    const QString sending = QStringLiteral("The connection was sending too much. Try again");
    const QString signedOut = QStringLiteral("This stream ended because you were signed out");
    const QString inUse = QStringLiteral("Someone else is using this phone.");
    // A final code such as 1008 holds the stream at once, live or still connecting. A bare 4401
    // during the handshake does not: it waits for the attempt's failure, which then asks for a
    // fresh ticket. The same service failure ends a first attempt but only delays one made within
    // a reconnect.
    const Case cases[] = {
        {"1008 while live", StreamPhase::live, false, ends(linkClosed(1008)), StreamPhase::held, sending},
        {"1008 during the handshake", StreamPhase::negotiate, false, ends(linkClosed(1008)), StreamPhase::held, sending},
        {"4401 for a signed-out user", StreamPhase::live, false, ends(linkClosed(4401, QStringLiteral("Control plane said no"))),
         StreamPhase::held, signedOut},
        {"4401 ending the handshake: one more connect with a fresh ticket", StreamPhase::negotiate, false,
         [&fails, &ends](PhoneStream& stream, TestClock& clock) {
             // The order matters: the link's end comes first and is remembered while the attempt
             // connects, and the failure that follows is judged by its code, 4401. The state error
             // alone would read as a broken handshake.
             ends(linkClosed(4401))(stream, clock);
             return fails(std::make_exception_ptr(GatewayStateError("closed")))(stream, clock);
         },
         StreamPhase::negotiate, std::nullopt, true},
        {"a refused ticket at the first dial", StreamPhase::dial, false, fails(std::make_exception_ptr(GatewayTicketExpired())),
         StreamPhase::dial, std::nullopt, true},
        {"a refused ticket again on the fresh one", StreamPhase::dial, false,
         fails(std::make_exception_ptr(GatewayTicketExpired()), true), StreamPhase::failed, PhoneStream::ticketExpiredText},
        {"device_not_ready", StreamPhase::session, false, refusal("device_not_ready", "Not running yet.", 409),
         StreamPhase::retrying, std::nullopt, false, QStringLiteral("Starting")},
        {"device_in_use", StreamPhase::session, false, refusal("device_in_use", "Someone else is using this phone.", 409),
         StreamPhase::held, inUse},
        {"device_in_use within a reconnect", StreamPhase::session, true,
         refusal("device_in_use", "Someone else is using this phone.", 409), StreamPhase::retrying, std::nullopt},
        {"the service failing", StreamPhase::session, false, refusal("internal", "", 503), StreamPhase::failed,
         plainFailureText()},
        {"the service failing within a reconnect", StreamPhase::session, true, refusal("internal", "", 503),
         StreamPhase::retrying, std::nullopt},
        {"a refused session", StreamPhase::session, false, refusal("forbidden", "Not yours.", 403), StreamPhase::failed,
         QStringLiteral("Not yours.")},
        {"a dead gateway port", StreamPhase::dial, false,
         fails(std::make_exception_ptr(AppSocketError(0, QStringLiteral("Connection refused (ws://127.0.0.1:1/v1/connect?ticket=tk_1)")))),
         StreamPhase::failed, QStringLiteral("Could not reach the gateway (Connection refused (ws://127.0.0.1:1/v1/connect))")},
        {"no first picture within the waits", StreamPhase::negotiate, false,
         [](PhoneStream& stream, TestClock& clock) {
             stream.update([](PhoneStream::State& s) { s.phase = StreamPhase::media; });
             PhoneStreamProbe(stream).setConnecting(false);
             // No one listens for the retry in this test, so the row starts the second attempt's
             // wait itself. The first wait of 8 s spends the one retry, and the longer second one
             // ends in failed.
             stream.awaitMedia();
             clock.advance(PhoneStream::firstMediaWait);   // retried once
             stream.awaitMedia();
             clock.advance(PhoneStream::laterMediaWait);
             return false;
         },
         StreamPhase::failed, PhoneStream::noPictureText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClock clock;
        PhoneStream::Needs needs;
        // Where the "Starting" note of the device_not_ready row comes from.
        needs.notReadyNote = [] { return QStringLiteral("Starting"); };
        PhoneStream stream(QStringLiteral("ph-1"), clock, needs);
        int holds = 0;
        QObject::connect(&stream, &PhoneStream::holding, [&holds] { ++holds; });
        // A drop followed by 0 ms on the clock begins an automatic reconnect run. The rows within
        // a reconnect need that run as well as the reconnecting flag set below.
        if (c.inReconnect) {
            stream.dropped(QStringLiteral("ice failed"));
            clock.advance(0ms);
        }
        // Both starting points, a new stream and one that is reconnecting, have an edge to
        // session.
        stream.update([&c](PhoneStream::State& s) {
            s.phase = StreamPhase::session;
            s.loading = true;
            s.reconnecting = c.inReconnect;
        });
        PhoneStreamProbe(stream).setStage(QStringLiteral("session"));
        PhoneStreamProbe(stream).setConnecting(true);
        // Walks one edge at a time and stops at the row's phase. For negotiate the stream goes
        // from session to dial to negotiate and stops with stage "webrtc"; for session the loop
        // ends before its first move.
        const QList<std::pair<StreamPhase, const char*>> steps = {
            {StreamPhase::dial, "dial"}, {StreamPhase::negotiate, "webrtc"}, {StreamPhase::media, "webrtc"}, {StreamPhase::live, "webrtc"}};
        for (const auto& [phase, stage] : steps) {
            if (stream.phase() == c.at) break;
            stream.update([phase](PhoneStream::State& s) { s.phase = phase; });
            PhoneStreamProbe(stream).setStage(QString::fromLatin1(stage));
        }
        // A live stream is past its connect. With the flag still set, an ordinary end of the link
        // would be left to an attempt that is no longer running.
        if (c.at == StreamPhase::live) PhoneStreamProbe(stream).setConnecting(false);
        ASSERT_EQ(stream.phase(), c.at);

        EXPECT_EQ(c.event(stream, clock), c.freshTicket);
        EXPECT_EQ(stream.phase(), c.phase);
        EXPECT_EQ(stream.state().message, c.message);
        // A hold is announced exactly once, and no other outcome announces one.
        EXPECT_EQ(holds, c.phase == StreamPhase::held ? 1 : 0);
        // Both are resting phases, so neither flag may go on showing progress.
        if (c.phase == StreamPhase::held || c.phase == StreamPhase::failed) {
            EXPECT_FALSE(stream.state().loading);
            EXPECT_FALSE(stream.state().reconnecting);
        }
        if (c.note) EXPECT_EQ(stream.state().note, c.note);
        // Retrying must have a timer behind it, or the stream would stay in that phase with
        // nothing to end it.
        if (c.phase == StreamPhase::retrying) EXPECT_TRUE(clock.activeTimers() > 0);
        EXPECT_EQ(stream.strayMoves(), 0);
    }
}

// A phone in use is tried again within a reconnect's run four times, then held; a picture
// starts the count again.
TEST(PhoneStreamPolicy, APhoneInUseIsTriedFourTimesThenHeld) {
    TestClock clock;
    PhoneStream stream(clock);
    const auto inUse = std::make_exception_ptr(ApiException("device_in_use", "Someone else is using this phone.", false, 409));
    // Puts the stream where a reconnect's attempt stands when the service answers. The
    // reconnecting flag is needed, since a phone in use is held at once outside a reconnect.
    const auto attempt = [&stream] {
        stream.update([](PhoneStream::State& s) {
            s.phase = StreamPhase::session;
            s.loading = true;
            s.reconnecting = true;
        });
        PhoneStreamProbe(stream).setStage(QStringLiteral("session"));
    };
    // The drop opens the automatic run in which the failures below are counted.
    stream.dropped(QStringLiteral("ice failed"));
    clock.advance(0ms);
    for (int i = 0; i < PhoneStream::inUseRetryLimit; ++i) {
        SCOPED_TRACE(i);
        attempt();
        stream.attemptFailed(inUse, false);
        ASSERT_EQ(stream.phase(), StreamPhase::retrying);
        // Ten seconds is the longest wait between attempts, so the next one is due whatever the
        // count.
        clock.advance(10s);
    }
    // The failure after the last allowed retry: with a limit of four, the fifth refusal holds and
    // shows the service's words.
    attempt();
    stream.attemptFailed(inUse, false);
    EXPECT_EQ(stream.phase(), StreamPhase::held);
    EXPECT_EQ(stream.state().message, QStringLiteral("Someone else is using this phone."));

    // The user's retry and a picture: the count starts again.
    stream.update([](PhoneStream::State& s) { s.phase = StreamPhase::session; });
    for (const StreamPhase phase : {StreamPhase::dial, StreamPhase::negotiate, StreamPhase::media, StreamPhase::live})
        stream.update([phase](PhoneStream::State& s) { s.phase = phase; });
    // The arrival of a frame is what counts here, so an empty one will do.
    stream.pngFrame(QByteArray());
    stream.dropped(QStringLiteral("ice failed"));
    clock.advance(0ms);
    attempt();
    stream.attemptFailed(inUse, false);
    // Retrying instead of held shows that the count began again; with the old count this failure
    // would have held the stream.
    EXPECT_EQ(stream.phase(), StreamPhase::retrying);
}

// The link's and ICE's events once connected: a moment of ICE "disconnected" mends itself, one
// that lasts a second drops; while an attempt connects, a drop is its failure's, and no grace
// starts or ends in a drop.
TEST(PhoneStreamPolicy, IceDisconnectedDropsOnlyAfterItsGraceAndNotWhileConnecting) {
    TestClock clock;
    PhoneStream stream(clock);
    QStringList due;
    QObject::connect(&stream, &PhoneStream::reconnectDue, [&due](const QString& reason) { due.append(reason); });
    goLive(stream);

    // The grace starts here and "connected" comes 1 ms before its end. The 10 s that follow go
    // well past that end, so they would show a timer that had not been stopped.
    stream.iceStateChanged(QStringLiteral("disconnected"));
    clock.advance(PhoneStream::iceGraceTime - 1ms);
    stream.iceStateChanged(QStringLiteral("connected"));
    clock.advance(10s);
    EXPECT_EQ(stream.phase(), StreamPhase::live);
    EXPECT_TRUE(due.isEmpty());

    // An attempt is now connecting, so three signs of a broken connection in a row change nothing:
    // ICE failed, peer failed, and a link closed with 1001, which is not one of the final codes.
    PhoneStreamProbe(stream).setConnecting(true);
    stream.iceStateChanged(QStringLiteral("failed"));
    stream.peerStateChanged(QStringLiteral("failed"));
    stream.linkEnded(linkClosed(1001));
    clock.advance(10s);
    EXPECT_EQ(stream.phase(), StreamPhase::live);
    EXPECT_TRUE(due.isEmpty());

    PhoneStreamProbe(stream).setConnecting(false);
    stream.iceStateChanged(QStringLiteral("disconnected"));
    // The phase changes as soon as the grace ends, but reconnectDue comes from a timer of its own,
    // which is why the clock is advanced by 0 ms before the signal is checked.
    clock.advance(PhoneStream::iceGraceTime);
    EXPECT_EQ(stream.phase(), StreamPhase::reconnecting);
    clock.advance(0ms);
    EXPECT_EQ(due, QStringList{QStringLiteral("ice disconnected")});

    // The grace counts only outside a connect: whether an attempt connects is read both when
    // "disconnected" comes and when the grace ends.
    struct Case {
        const char* name;
        bool connectingWhenDisconnected;
        bool connectingWhenGraceEnds;
    };
    // In each row the flag is set at only one of the two moments it is read. A stream that looked
    // at just one of them would drop in one of the rows.
    const Case cases[] = {
        {"disconnected while connecting starts no grace", true, false},
        {"a grace that ends while a new attempt connects drops nothing", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClock caseClock;
        PhoneStream live(caseClock);
        QStringList caseDue;
        QObject::connect(&live, &PhoneStream::reconnectDue, [&caseDue](const QString& reason) { caseDue.append(reason); });
        goLive(live);

        PhoneStreamProbe(live).setConnecting(c.connectingWhenDisconnected);
        live.iceStateChanged(QStringLiteral("disconnected"));
        // Stops 1 ms short of the grace's end, so the flag can be changed after the disconnect was
        // taken in but before a timer could fire. The 10 s below then pass that end.
        caseClock.advance(PhoneStream::iceGraceTime - 1ms);
        PhoneStreamProbe(live).setConnecting(c.connectingWhenGraceEnds);
        caseClock.advance(10s);
        EXPECT_EQ(live.phase(), StreamPhase::live);
        EXPECT_TRUE(caseDue.isEmpty());
    }
}

// Counts the sessions asked for; the service refuses each.
class CountingService : public StreamService {
public:
    // Expected to stay 0 in the start test: each start there is handed a ticket, so asking the
    // service for a session would be a mistake.
    int created = 0;
    // The session ids given back, in the order they were closed.
    QStringList closed;
    // With no co_await or co_return in its body this is a plain function, so the exception leaves
    // at the call itself and not when the task is awaited.
    QCoro::Task<ApiStreamSession> createSession(QString) override {
        ++created;
        throw ApiException("forbidden", "Not yours.", false, 403);
    }
    QCoro::Task<> closeSession(QString sessionId) override {
        closed.append(sessionId);
        co_return;
    }
    QCoro::Task<ApiStreamSession> reissueTicket(QString) override { throw ApiException("forbidden", "Not yours.", false, 403); }
    bool reissueUnsupported() const override { return false; }
    void setReissueUnsupported() override {}
};

// A future that is already finished, so waiting for the ticket never delays an attempt. The ids
// make the outcome traceable: "s-1" belongs to the first start and "s-2" to the newer one.
QFuture<ApiStreamSession> readyTicket(const QString& sessionId) {
    return QtFuture::makeReadyFuture(ApiStreamSession(QJsonObject{{QStringLiteral("session_id"), sessionId},
                                                                  {QStringLiteral("ticket"), QStringLiteral("t-") + sessionId}}));
}

// What comes while the phone wakes decides the attempt once it runs: a hold stands, with its
// words even when the phone does not come up, and a newer start goes on alone. An attempt that
// gives way closes the ticket it was handed; one that goes on reaches its session.
TEST(PhoneStreamStart, AnAttemptGivesWayToAHoldOrANewerStartThatCameWhileThePhoneWoke) {
    const QString held = QStringLiteral("This phone was opened on another device");
    struct Case {
        const char* name;
        bool holdMeanwhile;
        bool newerStart;
        bool awake;
        StreamPhase phase;
        // Left empty where the failure is only the missing WebRTC; the message is then not
        // checked.
        std::optional<QString> message;
        // Empty when the attempt gave up before its session step, "session" when it got that far.
        QString stage;
        // The tickets that must be given back. An attempt that goes on keeps its ticket, so "s-2"
        // is never expected here.
        QStringList closed;
    };
    // In the last row the first start finds that a newer one has taken over and closes "s-1",
    // although the hold itself is gone by then. The second start goes on with "s-2" and stops at
    // its session, so only "s-1" is listed.
    const Case cases[] = {
        {"held, phone up", true, false, true, StreamPhase::held, held, {}, {"s-1"}},
        {"held, phone not up", true, false, false, StreamPhase::held, held, {}, {"s-1"}},
        {"not held, phone not up", false, false, false, StreamPhase::failed, PhoneStream::didNotComeUp, {}, {"s-1"}},
        // On to its session, where it stops for want of WebRTC here.
        {"not held, phone up", false, false, true, StreamPhase::failed, std::nullopt, "session", {}},
        {"held, then retried", true, true, true, StreamPhase::failed, std::nullopt, "session", {"s-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClock clock;
        auto service = std::make_shared<CountingService>();
        RozorOdive phone;
        phone.id = QStringLiteral("ph-1");
        // An offline phone makes start ask for it to be started and then wait, which leaves room
        // for a hold or a newer start in between.
        phone.status = DeviceStatus::offline;
        int starts = 0;
        PhoneStream::Needs needs;
        needs.service = [service] { return service; };
        needs.phone = [&phone] { return &phone; };
        needs.startPhone = [&starts] { ++starts; };
        // Ends an attempt that goes on at a known point, its session step, without needing a real
        // connection.
        needs.webRtc = []() -> WebRtcEnvironment& { throw std::runtime_error("no WebRTC here"); };
        PhoneStream stream(QStringLiteral("ph-1"), clock, needs);
        stream.update([](PhoneStream::State& s) {
            s.phase = StreamPhase::wake;
            s.loading = true;
        });
        // A QCoro task runs at once up to its first real wait. The attempt is therefore already
        // waiting for the phone when the next line runs, and the count of starts below relies on
        // that.
        QCoro::Task<> first = stream.start(false, readyTicket(QStringLiteral("s-1")));
        if (c.holdMeanwhile) stream.hold(held);
        std::optional<QCoro::Task<>> second;
        if (c.newerStart) {
            // The move from held to wake is what lifts the hold, as a user's retry does; loading
            // is set in the same edit.
            stream.update([](PhoneStream::State& s) {
                s.phase = StreamPhase::wake;
                s.loading = true;
            });
            second.emplace(stream.start(false, readyTicket(QStringLiteral("s-2"))));
        }
        EXPECT_EQ(starts, c.newerStart ? 2 : 1);
        // Both starts wait for the same phone, so one change of status decides for both. Expired
        // stands for a phone that will not come up.
        phone.status = c.awake ? DeviceStatus::online : DeviceStatus::expired;
        // The status was written straight into the object, which tells nobody, so the stream has
        // to be told.
        stream.phoneChanged();
        test::run(std::move(first));
        if (second) test::run(std::move(*second));
        // Lets work that the attempts left to the event loop run before the tallies are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(stream.phase(), c.phase);
        if (c.message) EXPECT_EQ(stream.state().message, *c.message);
        EXPECT_EQ(stream.stage(), c.stage);
        EXPECT_EQ(service->closed, c.closed);
        EXPECT_EQ(service->created, 0);
        // However the attempt ended, the connecting flag must be down again; left set, it would
        // keep later drops from being acted on.
        EXPECT_FALSE(stream.connecting());
        EXPECT_EQ(stream.strayMoves(), 0);
    }
}

// A drop of the live stream and the failures of the reconnect it starts, by the phase the
// stream is in.
TEST(PhoneStreamPolicy, ADropReconnectsUnlessHeldAndAFailedReconnectWaitsForTheNext) {
    // One stream is taken through a drop, a failed reconnect and a hold in turn, so the signal
    // count carries over: one entry after the drop, two after the failed reconnect, and still two
    // after the hold.
    TestClock clock;
    PhoneStream stream(clock);
    QStringList due;
    QObject::connect(&stream, &PhoneStream::reconnectDue, [&due](const QString& reason) { due.append(reason); });
    goLive(stream);

    // The first drop after a success reconnects at once.
    stream.dropped(QStringLiteral("ice failed"));
    // The phase changes in the call itself, while the signal waits for the clock.
    EXPECT_EQ(stream.phase(), StreamPhase::reconnecting);
    clock.advance(0ms);
    EXPECT_EQ(due, QStringList{QStringLiteral("ice failed")});

    // A failure of the attempt only counts within the automatic run, shown as reconnecting.
    for (const StreamPhase phase : {StreamPhase::session, StreamPhase::dial})
        stream.update([phase](PhoneStream::State& s) {
            s.phase = phase;
            s.loading = true;
        });
    // The same failure is reported twice and only the flag differs. Without it the attempt counts
    // as a first one, which the caller has to end; with it the reconnector takes over and the call
    // returns true.
    EXPECT_FALSE(stream.retryAfterFailure(QStringLiteral("dial failed")));
    stream.update([](PhoneStream::State& s) { s.reconnecting = true; });
    EXPECT_TRUE(stream.retryAfterFailure(QStringLiteral("dial failed")));
    EXPECT_EQ(stream.phase(), StreamPhase::retrying);
    EXPECT_FALSE(stream.state().loading);
    // The next try is already arranged when the call returns, and the signal for it comes when its
    // wait ends.
    EXPECT_TRUE(stream.reconnector().pending());
    clock.advance(10s);   // the longest wait between attempts
    EXPECT_EQ(due.size(), 2);

    // A final end holds: no reconnect, and the hold stays.
    stream.update([](PhoneStream::State& s) { s.phase = StreamPhase::held; });
    GatewayEnd replaced;
    replaced.code = 4409;
    // A drop that arrives during a hold must not move the stream: there is no edge from held to
    // reconnecting, and strayMoves at the end shows that the move was not even tried.
    stream.dropped(QStringLiteral("gateway closed"), replaced);
    EXPECT_EQ(stream.phase(), StreamPhase::held);
    EXPECT_FALSE(stream.retryAfterFailure(QStringLiteral("dial failed")));
    // Far more than the longest wait of 10 s, so a reconnect still pending would have fired.
    clock.advance(60s);
    EXPECT_EQ(due.size(), 2);
    EXPECT_TRUE(stream.state().held());
    // The user's retry leaves the hold by the phase alone.
    stream.update([](PhoneStream::State& s) { s.phase = StreamPhase::wake; });
    // Held is read from the phase and has no flag of its own, so leaving the phase is enough to
    // end it.
    EXPECT_FALSE(stream.state().held());
    EXPECT_EQ(stream.strayMoves(), 0);
}

// The reconnector's waits run on the clock the stream was made with, whatever the process's
// clock is by then.
TEST(PhoneStreamPolicy, ItsTimersRunOnTheClockItWasMadeWith) {
    TestClock clock;
    PhoneStream stream(clock);
    EXPECT_EQ(&stream.clock(), &clock);
    // Made after the stream on purpose: a stream that looked up the process's clock when it sets a
    // timer would use this one.
    TestClock other;   // the process's clock from now on
    QStringList due;
    QObject::connect(&stream, &PhoneStream::reconnectDue, [&due](const QString& reason) { due.append(reason); });
    stream.update([](PhoneStream::State& s) { s.phase = StreamPhase::session; });
    stream.dropped(QStringLiteral("ice failed"));
    // The reconnect is due after 0 ms, so advancing the wrong clock by 0 ms would already fire it
    // if the timer ran there. The right clock then fires it with the same step.
    other.advance(0ms);
    EXPECT_TRUE(due.isEmpty());
    clock.advance(0ms);
    EXPECT_EQ(due, QStringList{QStringLiteral("ice failed")});
}

TEST(PhoneStreamCause, KeepsTheFirstLineAndCutsOnACharacterBoundary) {
    // The limit is 120 characters with the ellipsis counted in. Exactly 120 stay whole, while 121
    // become 119 and the ellipsis.
    const QString whole(120, u'x');
    EXPECT_EQ(PhoneStream::cause(whole), whole);
    EXPECT_EQ(PhoneStream::cause(whole + u'y'), QString(119, u'x') + QStringLiteral("…"));
    // Only the first line is kept, with the spaces around it removed.
    EXPECT_EQ(PhoneStream::cause(QStringLiteral("  first line  \nsecond line")), QStringLiteral("first line"));
    // A character outside the basic plane is one character, and is never split.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Each of these characters takes two UTF-16 units in a QString, so 121 of them make a length
    // of 242. Cutting by units would keep half as many and could split a pair.
    QString faces;
    for (int i = 0; i < 121; ++i) faces += face;
    QString kept;
    for (int i = 0; i < 119; ++i) kept += face;
    EXPECT_EQ(PhoneStream::cause(faces), kept + QStringLiteral("…"));
    // 240 units are 120 characters, just at the limit, so nothing is cut.
    EXPECT_EQ(PhoneStream::cause(faces.left(240)), faces.left(240));
}

TEST(PhoneStreamCause, NeverShowsAUrlQuery) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // A query ends at a space or at the closing bracket, and the text after it stays. In the
    // second row "&x=2" goes together with the ticket. A ticket outside a URL keeps its name and
    // has its value replaced by "***".
    const Case cases[] = {
        {"Connection refused (ws://10.0.0.5:9/v1/connect?ticket=tk_secret)", "Connection refused (ws://10.0.0.5:9/v1/connect)"},
        {"host ws://a.example/v1/connect?ticket=tk_1&x=2 not found", "host ws://a.example/v1/connect not found"},
        {"ticket=tk_bare went astray", "ticket=*** went astray"},
        {"nothing to hide", "nothing to hide"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PhoneStream::withoutQueries(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown));
        // The shortened cause has to drop the ticket too, not only the function made for it.
        EXPECT_FALSE(PhoneStream::cause(QString::fromUtf8(c.text)).contains(QStringLiteral("tk_")));
    }
}

}  // namespace

// The waits of an attempt, on the stream's clock: what ends each and what it leads to.
TEST(PhoneStreamWaits, ASilentStreamIsRetriedOnceThenFails) {
    TestClock clock;
    PhoneStream stream(clock);
    // Each entry holds the reason and whether the retry is to be shown as reconnecting.
    QList<std::pair<QString, bool>> retries;
    int failures = 0;
    QObject::connect(&stream, &PhoneStream::retryDue, [&retries](const QString& reason, bool reconnecting) { retries.append({reason, reconnecting}); });
    QObject::connect(&stream, &PhoneStream::mediaFailed, [&failures] { ++failures; });
    for (const StreamPhase phase : {StreamPhase::session, StreamPhase::dial, StreamPhase::negotiate, StreamPhase::media})
        stream.update([phase](PhoneStream::State& s) {
            // Walked by hand with loading set, so that the end of the wait can be seen to clear
            // it.
            s.phase = phase;
            s.loading = true;
        });

    stream.awaitMedia();
    // Waits are checked from both sides: at 7,999 ms nothing has happened, and 1 ms later the
    // retry is due.
    clock.advance(PhoneStream::firstMediaWait - 1ms);
    EXPECT_TRUE(retries.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(retries, (QList<std::pair<QString, bool>>{{QStringLiteral("no picture within 8s"), true}}));
    // No one acts on the signal here, so loading ends and the phase stays at media. Moving on is
    // the listener's part.
    EXPECT_FALSE(stream.state().loading);
    EXPECT_EQ(stream.phase(), StreamPhase::media);

    // The next attempt's wait is the longer one, and ends the stream.
    stream.awaitMedia();
    clock.advance(PhoneStream::laterMediaWait - 1ms);
    EXPECT_EQ(failures, 0);
    clock.advance(1ms);
    EXPECT_EQ(failures, 1);
    // Still the single retry from before: the second silence goes straight to failure.
    EXPECT_EQ(retries.size(), 1);
    EXPECT_EQ(stream.phase(), StreamPhase::failed);
    EXPECT_EQ(stream.state().message, PhoneStream::noPictureText);
    EXPECT_FALSE(stream.awaitingMedia());
}

TEST(PhoneStreamWaits, ABusyPhoneWaitsLongerWithItsNoteAndEndsWithItsOwnMessage) {
    struct Case {
        const char* name;
        // The two orders give different ends. Busy first makes the wait the long one from its
        // start; busy later replaces a short wait that is already running.
        bool busyFirst;   // busy before the wait starts, else while it runs
    };
    for (const Case& c : {Case{"busy, then the wait", true}, Case{"the wait, then busy", false}}) {
        SCOPED_TRACE(c.name);
        TestClock clock;
        PhoneStream stream(clock);
        int failures = 0;
        bool retried = false;
        QObject::connect(&stream, &PhoneStream::mediaFailed, [&failures] { ++failures; });
        QObject::connect(&stream, &PhoneStream::retryDue, [&retried] { retried = true; });
        if (c.busyFirst) stream.phoneBusy();
        stream.awaitMedia();
        clock.advance(1s);
        if (!c.busyFirst) stream.phoneBusy();
        EXPECT_TRUE(stream.state().phoneBusy);
        EXPECT_EQ(stream.state().note, PhoneStream::busyNote);
        // With a busy wait of 135 s, the first order has 134 s left after the second that passed.
        // In the other order the wait starts over in full when the phone reports busy, so 135 s
        // are left.
        const auto left = c.busyFirst ? PhoneStream::busyMediaWait - 1s : std::chrono::milliseconds(PhoneStream::busyMediaWait);
        EXPECT_TRUE(clock.firesIn(left));
        clock.advance(left - 1ms);
        EXPECT_EQ(failures, 0);
        clock.advance(1ms);
        EXPECT_EQ(failures, 1);
        // A busy phone gets one long wait and no second attempt, unlike a silent one.
        EXPECT_FALSE(retried);
        EXPECT_EQ(stream.phase(), StreamPhase::failed);
        EXPECT_EQ(stream.state().message, PhoneStream::stillBusyText);
    }
}

// A wait for the picture that ends while one shows does nothing: no retry, no failure.
TEST(PhoneStreamWaits, AWaitThatEndsWhileAPictureShowsDoesNothing) {
    TestClock clock;
    bool shown = false;
    PhoneStream::Needs needs;
    // Answers through a variable, so the picture can appear between the start of the wait and its
    // end.
    needs.pictureShown = [&shown] { return shown; };
    PhoneStream stream(QStringLiteral("ph-1"), clock, needs);
    int failures = 0;
    bool retried = false;
    QObject::connect(&stream, &PhoneStream::mediaFailed, [&failures] { ++failures; });
    QObject::connect(&stream, &PhoneStream::retryDue, [&retried] { retried = true; });
    stream.awaitMedia();
    // Set after the wait began: what counts is whether a picture shows when the wait ends. The
    // wait itself is not stopped by it.
    shown = true;
    clock.advance(PhoneStream::firstMediaWait);
    EXPECT_FALSE(retried);
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(stream.state().message);
}

// Each attempt's first PNG frame is its first picture: the busy note goes; a later frame of the
// same attempt leaves a note that came after the first, and a retry starts the count again.
TEST(PhoneStreamWaits, TheFirstFrameOfAnAttemptEndsTheBusyNote) {
    TestClock clock;
    PhoneStream stream(clock);
    goLive(stream);
    stream.phoneBusy();
    stream.pngFrame(QByteArray());
    EXPECT_FALSE(stream.state().note);
    EXPECT_FALSE(stream.state().phoneBusy);
    // The note comes back after the first picture. A second frame of the same attempt is not a
    // first picture any more, so the note has to survive it.
    stream.phoneBusy();
    stream.pngFrame(QByteArray());
    EXPECT_EQ(stream.state().note, PhoneStream::busyNote);
    // The retry makes the next frame a first one again, and that frame clears the note. The user
    // asks for it, and the stream is not loading, so the retry is carried out.
    test::run(stream.retry(QStringLiteral("the user retries"), true));
    stream.phoneBusy();
    stream.pngFrame(QByteArray());
    EXPECT_FALSE(stream.state().note);
}

TEST(PhoneStreamWaits, APhoneNotReadyIsTriedAgainAfterFiveSecondsAndStopWaitsEndsEveryWait) {
    TestClock clock;
    PhoneStream stream(clock);
    QStringList retries;
    QObject::connect(&stream, &PhoneStream::retryDue, [&retries](const QString& reason, bool reconnecting) {
        // Waiting for a phone to start is not a lost connection, so this retry is not shown as
        // reconnecting, unlike the one after a silent stream.
        EXPECT_FALSE(reconnecting);
        retries.append(reason);
    });
    stream.update([](PhoneStream::State& s) {
        s.phase = StreamPhase::session;
        s.loading = true;
        // An old message is put there to see it cleared; the user should read the note in its
        // place.
        s.message = QStringLiteral("old");
    });
    stream.waitForReady(QStringLiteral("Starting"));
    EXPECT_EQ(stream.phase(), StreamPhase::retrying);
    EXPECT_FALSE(stream.state().loading);
    EXPECT_FALSE(stream.state().message);
    EXPECT_EQ(stream.state().note, QStringLiteral("Starting"));
    clock.advance(PhoneStream::notReadyWait - 1ms);
    EXPECT_TRUE(retries.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(retries, QStringList{QStringLiteral("phone not ready")});

    // Gone with its viewer: nothing that was waiting comes due.
    stream.update([](PhoneStream::State& s) { s.phase = StreamPhase::session; });
    // Three different waits are armed in a row, for readiness, for the picture and for the
    // reconnect. One stopWaits has to end them all, whichever phase the stream is in.
    stream.waitForReady(std::nullopt);
    stream.awaitMedia();
    stream.dropped(QStringLiteral("ice failed"));
    stream.stopWaits();
    // No timers left means that nothing can fire later. The minute that follows confirms it
    // through the count of retries.
    EXPECT_EQ(clock.activeTimers(), 0);
    clock.advance(60s);
    EXPECT_EQ(retries.size(), 1);
}

// A retry leaves a held stream alone unless the user asked, and an attempt still loading goes
// on; otherwise the holder hears `retrying` and the stream loads afresh.
TEST(PhoneStreamRetry, TakesTheAttemptAwayUnlessHeldOrStillLoading) {
    const QString gone = QStringLiteral("This phone was opened on another device");
    struct Case {
        const char* name;
        // Brings the stream to the state in which the retry finds it.
        std::function<void(PhoneStream&)> before;
        bool asked;
        bool reconnecting;
        QList<bool> retrying;   // what each `retrying` said of `asked`
        StreamPhase phase;
        bool loading;
        // Set even for an attempt that goes on loading: the retry then changes only how that
        // attempt is shown.
        bool shownReconnecting;
        std::optional<QString> message;
    };
    // A hold gives way only to a retry the user asked for, which takes the stream to wake. From
    // failed the phase stays as it was and only loading, reconnecting and the message change,
    // since the next start makes the move. A retry during loading sends no `retrying`, so the
    // holder does not tear down the running attempt.
    const Case cases[] = {
        {"held, not asked", [&gone](PhoneStream& s) { s.hold(gone); }, false, true, {}, StreamPhase::held, false, false, gone},
        {"held, asked", [&gone](PhoneStream& s) { s.hold(gone); }, true, false, {true}, StreamPhase::wake, true, false,
         std::nullopt},
        {"still loading",
         [](PhoneStream& s) {
             s.update([](PhoneStream::State& state) {
                 state.phase = StreamPhase::session;
                 state.loading = true;
             });
         },
         false, true, {}, StreamPhase::session, true, true, std::nullopt},
        {"failed, reconnecting", [](PhoneStream& s) { s.fail(QStringLiteral("Stream handshake failed")); }, false, true, {false},
         StreamPhase::failed, true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClock clock;
        PhoneStream stream(clock);
        c.before(stream);
        QList<bool> retrying;
        // Connected after `before` has run, so signals from the set-up are not counted. The same
        // holds for `stepped` below.
        QObject::connect(&stream, &PhoneStream::retrying, [&retrying](bool asked) { retrying.append(asked); });
        int steps = 0;
        QObject::connect(&stream, &PhoneStream::stepped, [&steps] { ++steps; });
        test::run(stream.retry(QStringLiteral("retry tapped"), c.asked, c.reconnecting));
        EXPECT_EQ(retrying, c.retrying);
        EXPECT_EQ(stream.phase(), c.phase);
        EXPECT_EQ(stream.state().loading, c.loading);
        EXPECT_EQ(stream.state().reconnecting, c.shownReconnecting);
        EXPECT_EQ(stream.state().message, c.message);
        // Whatever it did, the screen is told, unless it left a hold alone.
        EXPECT_EQ(steps, c.phase == StreamPhase::held ? 0 : 1);
        // Includes the moves made by the set-up, so those have to follow the edges too.
        EXPECT_EQ(stream.strayMoves(), 0);
    }
}
