#include "stream/gateway_connection.h"
#include "stream/stream_reconnector.h"
#include "stream/webrtc_session.h"

#include "viewer_test_fixture.h"
#include "viewer_screen_probe.h"

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;

namespace {

using Phase = PhoneStream::Phase;

// Adds counts taken from the recorded phases, so a test can tell how many attempts were made and
// how far they got.
class ViewerRecoveryTest : public ViewerScreenTest {
protected:
    void streamingNow() {
        // The 30 s are real time, not test clock. A failed ASSERT here leaves only this helper;
        // the calling test carries on with the failure recorded.
        ASSERT_TRUE(waitUntil([&] { return viewer->pictureShown(); }, 30s)) << log.lines().join('\n').toStdString();
    }
    // Attempts whose handshake ended: waiting for media, or with a picture already.
    int negotiations() const {
        int times = 0;
        // Compares each phase with the one before it. For session, negotiate, media, live only the
        // step from negotiate to media counts, giving 1; media to live adds nothing. A handshake
        // that ends in another phase is not counted.
        for (qsizetype i = 1; i < states.size(); ++i) {
            const auto now = states[i].phase;
            if (states[i - 1].phase == Phase::negotiate && (now == Phase::media || now == Phase::live)) ++times;
        }
        return times;
    }
    // The number is the total since the viewer opened, not the new ones, and must match exactly:
    // after one retry it is 2.
    void negotiated(int times) {
        ASSERT_TRUE(waitUntil([&] { return negotiations() == times; }, 30s)) << phaseNames();
    }
    // Attempts since the viewer opened, the first included.
    int attempts() const { return entered(Phase::session); }
    // A phone that negotiates and never shows a picture.
    void phoneShowsNothing() { standin().control("gateway/phone", QJsonObject{{"media", "png"}, {"frames", 0}}); }
    // Reaches the viewers connected now. A message that must arrive during the handshake needs the
    // on_connect form instead.
    void sendToViewers(const QJsonObject& message) { standin().control("gateway/send", QJsonObject{{"message", message}}); }
};

TEST_F(ViewerRecoveryTest, WithoutAPictureItRetriesOnceAfterEightSecondsThenGivesUpAfterTwenty) {
    signIn();
    phoneShowsNothing();
    open();
    // The wait for a picture starts once the handshake is over, so the clock must not move
    // earlier.
    negotiated(1);
    // Stops 1 ms short, at 7999 ms of the 8 s, so the next step shows that the limit is exact.
    passTime(PhoneStream::firstMediaWait - 1ms);
    EXPECT_TRUE(retriesDue.isEmpty());
    EXPECT_EQ(viewer->stream().phase(), Phase::media);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return attempts() == 2; }, 5s)) << phaseNames();
    EXPECT_EQ(retriesDue, QStringList{QStringLiteral("no picture within 8s")});
    EXPECT_TRUE(viewer->reconnecting());
    EXPECT_TRUE(viewer->loading());
    EXPECT_EQ(attempts(), 2);
    negotiated(2);

    // Small steps: the link's pongs travel in real time, and a loaded machine must not make it
    // look silent for 5 s of test clock.
    passTime(PhoneStream::laterMediaWait - 1ms, 250ms);
    EXPECT_FALSE(viewer->message());
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return viewer->message().has_value(); })) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(viewer->message(), PhoneStream::noPictureText);
    // The second wait ends in a message, not in another retry: still one retry due and two
    // attempts in all.
    EXPECT_EQ(retriesDue.size(), 1);
    EXPECT_EQ(attempts(), 2);
    EXPECT_EQ(viewer->stream().phase(), Phase::failed);
    EXPECT_FALSE(viewer->loading());
    EXPECT_FALSE(viewer->reconnecting());
}

TEST_F(ViewerRecoveryTest, ABusyPhoneIsGivenLongerWithANote) {
    signIn();
    phoneShowsNothing();
    open();
    negotiated(1);
    // The handshake is over, so the 8 s wait is already running and the busy message has to
    // replace it with the longer one.
    sendToViewers({{"type", "error"}, {"payload", QJsonObject{{"code", "phone_busy"}, {"message", "Busy."}}}});
    ASSERT_TRUE(waitUntil([&] { return viewer->phoneBusy(); }));
    EXPECT_EQ(viewer->note(), PhoneStream::busyNote);
    const auto started = clock.now();
    passTime(PhoneStream::firstMediaWait);
    // The ordinary limit has passed without a new attempt.
    EXPECT_EQ(attempts(), 1);
    // The rest of the 135 s: 8000 ms have passed and 126 999 follow, which makes 134 999 and
    // leaves 1 ms for the step below.
    passTime(PhoneStream::busyMediaWait - PhoneStream::firstMediaWait - 1ms);
    EXPECT_FALSE(viewer->message());
    EXPECT_EQ(started.msecsTo(clock.now()) + 1, std::chrono::milliseconds(PhoneStream::busyMediaWait).count());
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return viewer->message().has_value(); }));
    EXPECT_EQ(viewer->message(), PhoneStream::stillBusyText);
    EXPECT_EQ(attempts(), 1);
    EXPECT_EQ(viewer->stream().phase(), Phase::failed);
    // The busy wait ends with its own message, and the silent stream's retry never came.
    EXPECT_TRUE(retriesDue.isEmpty());
    EXPECT_FALSE(everReconnecting()) << phaseNames();
}

TEST_F(ViewerRecoveryTest, ARetryForgetsThePhoneWasBusy) {
    signIn();
    phoneShowsNothing();
    open();
    negotiated(1);
    // The code alone marks the phone as busy; the message text may be missing.
    sendToViewers({{"type", "error"}, {"payload", QJsonObject{{"code", "phone_busy"}}}});
    ASSERT_TRUE(waitUntil([&] { return viewer->phoneBusy(); }));
    passTime(PhoneStream::busyMediaWait, 500ms);
    ASSERT_TRUE(waitUntil([&] { return viewer->message() == PhoneStream::stillBusyText; })) << log.lines().join(u'\n').toStdString();
    // A retry by the user starts afresh: the busy mark, its note and the long wait all go.
    run(viewer->retryStream(QStringLiteral("retry tapped"), true));
    EXPECT_FALSE(viewer->phoneBusy());
    EXPECT_FALSE(viewer->note());
    negotiated(2);
    // The next watchdog is the ordinary one: 8 s, then 20 s, not the busy 135 s.
    passTime(PhoneStream::firstMediaWait - 1ms);
    EXPECT_TRUE(retriesDue.isEmpty());
    EXPECT_EQ(attempts(), 2);
    clock.advance(1ms);
    // Attempt 1 was the opening, 2 the tapped retry and 3 the automatic one, so a tap does not use
    // up the single automatic retry.
    ASSERT_TRUE(waitUntil([&] { return attempts() == 3; }, 5s)) << phaseNames();
    EXPECT_EQ(retriesDue, QStringList{QStringLiteral("no picture within 8s")});
    EXPECT_TRUE(viewer->reconnecting());
    negotiated(3);
    passTime(PhoneStream::laterMediaWait, 250ms);
    ASSERT_TRUE(waitUntil([&] { return viewer->message().has_value(); })) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(viewer->message(), PhoneStream::noPictureText);
}

TEST_F(ViewerRecoveryTest, ABusyPhoneDuringTheHandshakeArmsTheLongWatchdog) {
    signIn();
    phoneShowsNothing();
    // Set before open(), so the busy message comes as the viewer connects, before there is any
    // wait for a picture to lengthen.
    standin().control("gateway/send", QJsonObject{{"message", QJsonObject{{"type", "error"}, {"payload", QJsonObject{{"code", "phone_busy"}}}}},
                                                  {"on_connect", true}});
    open();
    negotiated(1);
    EXPECT_TRUE(viewer->phoneBusy());
    EXPECT_EQ(viewer->note(), PhoneStream::busyNote);
    // The long wait holds from the start; an ordinary one would have made a second attempt after 8
    // s.
    passTime(PhoneStream::busyMediaWait - 1ms);
    EXPECT_FALSE(viewer->message());
    EXPECT_EQ(attempts(), 1);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return viewer->message().has_value(); }));
    EXPECT_EQ(viewer->message(), PhoneStream::stillBusyText);
    EXPECT_TRUE(retriesDue.isEmpty());
    EXPECT_FALSE(everReconnecting()) << phaseNames();
}

TEST_F(ViewerRecoveryTest, AShortIceDisconnectIsForgivenALongerOneReconnectsOnce) {
    signIn();
    open();
    streamingNow();
    WebRtcSession* session = viewer->stream().session();
    ASSERT_TRUE(session);
    // The connection states are emitted by hand on the live session, as if the transport had
    // reported them.
    emit session->iceConnectionState(QStringLiteral("disconnected"));
    clock.advance(PhoneStream::iceGraceTime - 1ms);
    emit session->iceConnectionState(QStringLiteral("connected"));
    // Only 1 ms of the grace was left when the connection came back. Letting a whole further grace
    // pass shows that the timer was stopped, not just late.
    clock.advance(PhoneStream::iceGraceTime);
    EXPECT_EQ(viewer->stream().phase(), Phase::live);
    EXPECT_EQ(entered(Phase::reconnecting), 0) << phaseNames();
    EXPECT_FALSE(ViewerScreenProbe(*viewer).reconnector().active());

    emit session->iceConnectionState(QStringLiteral("disconnected"));
    emit session->iceConnectionState(QStringLiteral("disconnected"));   // the grace is not restarted
    clock.advance(PhoneStream::iceGraceTime);
    ASSERT_TRUE(waitUntil([&] { return attempts() == 2; })) << phaseNames();
    EXPECT_EQ(reconnectsDue, QStringList{QStringLiteral("ice disconnected")});
    // Two disconnect signals lead to a single reconnect.
    EXPECT_EQ(entered(Phase::reconnecting), 1);
    streamingNow();
}

TEST_F(ViewerRecoveryTest, AFailedPeerConnectionIsADrop) {
    signIn();
    open();
    streamingNow();
    emit viewer->stream().session()->connectionState(QStringLiteral("failed"));
    // Failed gets no grace, unlike disconnected: the phase has changed by the time the emit
    // returns.
    EXPECT_EQ(viewer->stream().phase(), Phase::reconnecting);
    // The reconnect is due with no delay, but it still needs the clock to move, even by 0 ms,
    // before it runs.
    clock.advance(0ms);
    ASSERT_TRUE(waitUntil([&] { return attempts() == 2; })) << phaseNames();
    streamingNow();
}

TEST_F(ViewerRecoveryTest, APhoneOpenedElsewhereIsHeldWithoutAReconnect) {
    signIn();
    open();
    streamingNow();
    // Code 4409 leads to a hold, while the 1001 used further down leads to a reconnect.
    standin().control("gateway/close", QJsonObject{{"code", 4409}});
    ASSERT_TRUE(waitUntil([&] { return viewer->held(); }));
    EXPECT_EQ(viewer->message(), QStringLiteral("This phone was opened on another device"));
    ASSERT_FALSE(linkEnds.isEmpty());
    EXPECT_EQ(linkEnds.first().code, 4409);
    // Long enough for a delayed reconnect to show itself, if one had been planned.
    passTime(30s);
    EXPECT_FALSE(ViewerScreenProbe(*viewer).reconnector().active());
    EXPECT_FALSE(ViewerScreenProbe(*viewer).reconnector().pending());
    EXPECT_TRUE(reconnectsDue.isEmpty());
    // From the picture straight to the hold, and no reconnect or new attempt after it.
    const QList<Phase> seen = phases();
    // Cuts the list at the first live phase, so the phases of opening do not matter and anything
    // after the hold would fail the comparison.
    EXPECT_EQ(seen.mid(seen.indexOf(Phase::live)), (QList{Phase::live, Phase::held})) << phaseNames();
}

// A retry from a hold that finds the phone gone fails, and the hold ends with the retry.
TEST_F(ViewerRecoveryTest, ARetryFromAHoldThatFindsThePhoneExpiredFails) {
    signIn();
    open();
    streamingNow();
    standin().control("gateway/close", QJsonObject{{"code", 4409}});
    ASSERT_TRUE(waitUntil([&] { return viewer->held(); }));
    // Changed in the app's own device list only after the hold, so the opening still found a
    // running phone and the retry finds an expired one.
    state.phones().findDevice(work)->status = DeviceStatus::expired;
    run(viewer->retryStream(QStringLiteral("retry tapped"), true));
    EXPECT_FALSE(viewer->held());
    EXPECT_EQ(viewer->stream().phase(), Phase::failed) << phaseNames();
    EXPECT_EQ(viewer->message(), PhoneStream::didNotComeUp);
    // The new attempt picked no ticket: the first one's is not carried over.
    EXPECT_EQ(viewer->stream().state().ticket, PhoneStream::Ticket::none);
    EXPECT_EQ(viewer->stream().strayMoves(), 0) << phaseNames();
}

TEST_F(ViewerRecoveryTest, BackWithAHealthyStreamOnlyChecksTheLink) {
    signIn();
    open();
    streamingNow();
    // Copied before going away, to show that the same session is still in use on return.
    const QString session = *viewer->sessionId();
    life.set(LifeCycle::State::hidden);
    clock.advance(2s);
    life.set(LifeCycle::State::resumed);
    test::drainEvents();
    EXPECT_EQ(entered(Phase::reconnecting), 0) << phaseNames();
    EXPECT_EQ(attempts(), 1);
    EXPECT_EQ(viewer->stream().phase(), Phase::live);
    EXPECT_FALSE(ViewerScreenProbe(*viewer).reconnector().active());
    EXPECT_EQ(viewer->sessionId(), session);
    EXPECT_TRUE(viewer->pictureShown());
}

// Back from away, the link is looked at sooner: a gateway that stopped answering is found
// within 3 s, not the usual 5 s.
TEST_F(ViewerRecoveryTest, BackFromAwayALinkThatStoppedAnsweringIsFoundWithinThreeSeconds) {
    signIn();
    open();
    streamingNow();
    // The link stays open but goes quiet, so only the silence check can notice it.
    standin().control("gateway/pings", QJsonObject{{"answer", false}});
    life.set(LifeCycle::State::hidden);
    // No test time passes while hidden: it is the return itself that shortens the limit, not the
    // length of the absence.
    life.set(LifeCycle::State::resumed);
    test::drainEvents();
    passTime(GatewayConnection::resumeSilenceLimit - 1ms, 500ms);
    EXPECT_TRUE(linkEnds.isEmpty()) << log.lines().join('\n').toStdString();
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return !linkEnds.isEmpty(); }));
    // Marks a link given up for silence, as opposed to one closed with a code.
    EXPECT_TRUE(linkEnds.first().silent);
}

TEST_F(ViewerRecoveryTest, ADropThatCameDueWhileAwayReconnectsOnReturn) {
    signIn();
    open();
    streamingNow();
    life.set(LifeCycle::State::hidden);
    ViewerScreenProbe(*viewer).reconnector().dropped(QStringLiteral("gateway closed"));
    // The reconnect comes due here, while the viewer is hidden, and must wait: no new attempt and
    // no phase change.
    clock.advance(0ms);
    test::drainEvents();
    EXPECT_EQ(attempts(), 1);
    EXPECT_EQ(entered(Phase::reconnecting), 0) << phaseNames();

    clock.advance(3s);
    life.set(LifeCycle::State::resumed);
    // The return alone moves the phase; the attempt itself stays pending until the clock runs it.
    EXPECT_EQ(viewer->stream().phase(), Phase::reconnecting);
    EXPECT_TRUE(ViewerScreenProbe(*viewer).reconnector().pending());
    clock.advance(0ms);
    ASSERT_TRUE(waitUntil([&] { return attempts() == 2; })) << phaseNames();
    // Only the last entry is checked. Its reason is the one given on return, not the "gateway
    // closed" of the drop.
    EXPECT_EQ(reconnectsDue.last(), QStringLiteral("back from background, transport dead"));
    streamingNow();
}

// The gateway goes away under a streaming phone: the viewer comes back on the same session.
TEST_F(ViewerRecoveryTest, AClosedGatewayIsReattachedWithTheTicketInHand) {
    signIn();
    open();
    streamingNow();
    const QString session = *viewer->sessionId();
    // 1001 is the WebSocket code for an endpoint that is going away, so the session itself may
    // still be good.
    standin().control("gateway/close", QJsonObject{{"code", 1001}});
    ASSERT_TRUE(waitUntil([&] { return !linkEnds.isEmpty(); }));
    EXPECT_EQ(linkEnds.first().code, 1001);
    passTime(1s, 250ms);   // a gateway going away is given up to 1 s to hand its phones over
    ASSERT_TRUE(waitUntil([&] { return tickets().contains(PhoneStream::Ticket::inHand); }, 10s))
        << log.lines().join('\n').toStdString();
    // The first attempt got a fresh ticket and the second used the one already held.
    EXPECT_EQ(tickets(), (QList{PhoneStream::Ticket::fresh, PhoneStream::Ticket::inHand}));
    EXPECT_EQ(reconnectsDue, QStringList{QStringLiteral("gateway closed")});
    EXPECT_EQ(entered(Phase::reconnecting), 1);
    EXPECT_EQ(attempts(), 2);
    negotiated(2);
    streamingNow();
    // One session request in all: the second attempt joined the existing session instead of
    // creating another.
    EXPECT_EQ(count(sessionsOf(work)), 1);
    EXPECT_EQ(viewer->sessionId(), session);
    EXPECT_FALSE(viewer->message());
}

TEST_F(ViewerRecoveryTest, TheViewerCountTellsWhetherThePhoneIsWatchedElsewhere) {
    signIn();
    open();
    streamingNow();
    // Checked first, so that the change below can only come from the viewer count of 2.
    EXPECT_FALSE(viewer->shared());
    sendToViewers({{"type", "viewers"}, {"payload", QJsonObject{{"count", 2}}}});
    ASSERT_TRUE(waitUntil([&] { return viewer->shared(); }));
}

}  // namespace
