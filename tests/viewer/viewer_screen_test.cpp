#include "viewer/viewer_screen.h"

#include "stream/stream_reconnector.h"
#include "stream/stream_ticket_keeper.h"
#include "stream/webrtc_environment.h"
#include "stream/webrtc_session.h"
#include "viewer/overlay_actions.h"
#include "viewer/preview_loading.h"
#include "viewer/stream_problem_card.h"
#include "widgets/mock_android_home.h"
#include "widgets/primary_button.h"

#include "state/phones_area.h"
#include "state/sign_in_area.h"
#include "theme/reduced_motion.h"

#include "viewer_screen_probe.h"
#include "viewer_test_fixture.h"

#include <QJsonArray>
#include <QLayout>
#include <QTcpServer>
#include <QTest>

#include <cstdlib>

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;

namespace {

using Phase = PhoneStream::Phase;

// An expired or suspended phone is a final answer, so the viewer goes straight to its problem
// card. The two zero counts matter as much as the text: neither a start nor a session may be asked
// for on the way.
TEST_F(ViewerScreenTest, APhoneThatCannotRunDoesNotComeUpAndIsNotStarted) {
    struct Case {
        const char* name;
        QJsonObject change;
    };
    const Case cases[] = {
        {"expired", {{"state", "expired"}}},
        {"suspended with a reason", {{"state", "suspended"}, {"suspension_reason", "wallet_owing"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin().reset();
        // The table's cases are const, so the phone's id goes into a copy.
        QJsonObject change = c.change;
        change.insert("id", work);
        standin().control("phone_state", change);
        signIn();
        open();
        ASSERT_TRUE(waitUntil([&] { return viewer->message().has_value(); }));
        EXPECT_EQ(viewer->message(), PhoneStream::didNotComeUp);
        EXPECT_FALSE(viewer->loading());
        ASSERT_TRUE(viewer->problemCard());
        EXPECT_EQ(viewer->problemCard()->message(), PhoneStream::didNotComeUp);
        EXPECT_EQ(count(startOf(work)), 0);
        EXPECT_EQ(count(sessionsOf(work)), 0);
        // The viewer goes before the sign-out, so the next pass signs in with no viewer left from
        // this one.
        delete viewer.data();
        run(state.signOutApp());
    }
}

// The panel shows the phone: a phone that is not on the account has none, and its problem
// card takes the middle of the whole view rather than of what a panel would have left.
TEST_F(ViewerScreenTest, AProblemWithoutAPhoneToShowKeepsNoPanelColumn) {
    struct Case {
        const char* name;
        QString id;
        bool expired;
        bool panel;
    };
    const Case cases[] = {
        {"not on the account", QStringLiteral("ph-gone"), false, false},
        {"expired, still on the account", work, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin().reset();
        if (c.expired) standin().control("phone_state", QJsonObject{{"id", c.id}, {"state", "expired"}});
        signIn();
        open(c.id);
        window.resize(1200, 800);
        // Both conditions are needed: the card and the new width arrive independently, and the
        // geometry read below is only meaningful once the viewer is 1200 wide.
        ASSERT_TRUE(waitUntil([&] { return viewer->problemCard() && viewer->width() == 1200; }));
        test::drainEvents();
        EXPECT_EQ(viewer->panelSlot() != nullptr, c.panel);
        const int kept = c.panel ? ViewerScreen::expandedPanelWidth : 0;
        const QRect area = viewer->pictureArea()->geometry();
        // QRect::right() is the last column inside the rectangle, so the first column beyond the
        // area is right() + 1. What remains up to the viewer's edge is the margin alone, or the
        // margin plus the expanded panel.
        EXPECT_EQ(viewer->width() - (area.right() + 1), ViewerScreen::areaMargin + kept);
        const QRect card = viewer->problemCard()->geometry();
        // Compares the free space left and right of the card, with the card's position taken from
        // the area's left edge. An odd remainder cannot be split evenly: in an area 1000 wide, a
        // card 301 wide at 349 ends at 649 and leaves 349 and 350, hence the tolerance of 1.
        EXPECT_LE(std::abs(card.left() - (area.width() - 1 - card.right())), 1);
        delete viewer.data();
        run(state.signOutApp());
    }
}

// The viewer takes the state only after its first frame; the panel's room is kept from the
// start all the same, so the picture's area does not jump by the panel's width once it has.
TEST_F(ViewerScreenTest, ThePanelsColumnIsKeptFromTheFirstFrame) {
    signIn();
    viewer = new ViewerScreen(work);
    window.layout()->addWidget(viewer);
    window.resize(1200, 800);
    window.show();
    // Nothing is waited for between show() and this measurement. Letting events run first would
    // give the viewer time to take the state, and a column that appeared late would go unnoticed.
    ASSERT_EQ(viewer->width(), 1200);
    const QRect area = viewer->pictureArea()->geometry();
    EXPECT_EQ(viewer->width() - (area.right() + 1), ViewerScreen::areaMargin + ViewerScreen::expandedPanelWidth);
}

// The start request and the session request are separate steps: while the phone wakes, the viewer
// counts as loading without a session, and only the news that the phone runs leads to one.
TEST_F(ViewerScreenTest, AnOfflinePhoneIsStartedOnceAndOpensOnceItRuns) {
    signIn();
    open(shop);
    ASSERT_TRUE(waitUntil([&] { return count(startOf(shop)) == 1; }));
    EXPECT_TRUE(viewer->loading());
    EXPECT_FALSE(viewer->message());
    EXPECT_EQ(count(sessionsOf(shop)), 0);

    standin().advance(4s);
    run(state.phones().syncDevice(shop));
    ASSERT_TRUE(waitUntil([&] { return viewer->sessionId().has_value(); }));
    EXPECT_EQ(count(sessionsOf(shop)), 1);
    EXPECT_EQ(count(startOf(shop)), 1);
}

// A hold that comes while the phone wakes stands once it runs: no session is asked for, and
// the user's retry is what connects.
TEST_F(ViewerScreenTest, AHoldWhileThePhoneWakesStandsOnceItRuns) {
    signIn();
    open(shop);
    ASSERT_TRUE(waitUntil([&] { return count(startOf(shop)) == 1; }));
    ASSERT_EQ(viewer->stream().phase(), Phase::wake);
    const QString ended = QStringLiteral("This stream ended because you were signed out");
    // The hold is placed in the middle of the wake, when no session exists yet, so the only thing
    // it can stop is the step that would follow the wake.
    ViewerScreenProbe(*viewer).hold(ended);
    ASSERT_TRUE(viewer->held());

    standin().advance(4s);
    run(state.phones().syncDevice(shop));
    // Events are drained so that a session wrongly asked for has the chance to show up in the
    // counts below.
    test::drainEvents();
    EXPECT_EQ(viewer->stream().phase(), Phase::held);
    EXPECT_EQ(viewer->message(), ended);
    EXPECT_FALSE(viewer->loading());
    EXPECT_EQ(entered(Phase::session), 0);
    EXPECT_EQ(count(sessionsOf(shop)), 0);

    run(ViewerScreenProbe(*viewer).retry(QStringLiteral("the user retries")));
    ASSERT_TRUE(waitUntil([&] { return viewer->sessionId().has_value(); }));
    EXPECT_FALSE(viewer->held());
    EXPECT_EQ(count(sessionsOf(shop)), 1);
}

TEST_F(ViewerScreenTest, APhoneThatStaysDownForThreeMinutesDidNotComeUp) {
    signIn();
    open(shop);
    ASSERT_TRUE(waitUntil([&] { return count(startOf(shop)) == 1; }));
    // The limit is tested from both sides: one millisecond short of it the viewer still waits, and
    // the next millisecond brings the message.
    clock.advance(PhoneStream::wakeLimit - 1ms);
    EXPECT_FALSE(viewer->message());
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return viewer->message().has_value(); }));
    EXPECT_EQ(viewer->message(), PhoneStream::didNotComeUp);
    EXPECT_EQ(count(sessionsOf(shop)), 0);
}

TEST_F(ViewerScreenTest, StreamsThePhoneAndClosesItsSessionWhenItGoes) {
    signIn();
    open();
    ASSERT_TRUE(waitUntil([&] { return viewer->pictureShown(); }, 30s)) << log.lines().join('\n').toStdString();
    EXPECT_FALSE(viewer->loading());
    EXPECT_FALSE(viewer->loader());
    EXPECT_EQ(viewer->stage(), QStringLiteral("webrtc"));
    EXPECT_EQ(viewer->gatewayHost(), standin().url().authority());
    ASSERT_TRUE(viewer->stream().link());
    EXPECT_TRUE(viewer->stream().link()->isOpen());
    // The picture may come before the handshake's end is seen: then the wait for media is skipped.
    const QList<Phase> seen = phases();
    const QList<Phase> road{Phase::session, Phase::dial, Phase::negotiate, Phase::media, Phase::live};
    const QList<Phase> early{Phase::session, Phase::dial, Phase::negotiate, Phase::live};
    EXPECT_TRUE(seen == road || seen == early) << phaseNames();
    // A ticket is what the gateway admits a dial by, so it must not be readable in the log.
    EXPECT_FALSE(log.lines().join('\n').contains(QStringLiteral("ticket=")));
    EXPECT_EQ(state.openViewers(), 1);

    // Copied while the viewer still exists, because the DELETE expected after its end can only be
    // recognised by this id.
    const QString session = *viewer->sessionId();
    delete viewer.data();
    // The count of open viewers drops within the destructor and is checked at once, whereas the
    // DELETE goes out on its own time and has to be waited for.
    EXPECT_EQ(state.openViewers(), 0);
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("DELETE /v1/sessions/") + session) == 1; }));
    // The phone's preview is refreshed a moment later.
    const int reads = count(QStringLiteral("GET /v1/devices/ph-1001"));
    // The reads were counted before this advance, so only a read made after it can satisfy the
    // wait.
    clock.advance(2s);
    EXPECT_TRUE(waitUntil([&] { return count(QStringLiteral("GET /v1/devices/ph-1001")) > reads; }));
}

TEST_F(ViewerScreenTest, TheOfferGoesOutBeforeTheSessionAndALateSessionIsClosed) {
    signIn();
    answerSessions({fakeSession(QStringLiteral("ss_late"), QStringLiteral("ws://127.0.0.1:1"), 800)});
    open();
    // The offer is being made while the session is still asked for.
    ASSERT_TRUE(waitUntil([&] { return viewer->stream().session() && viewer->stream().session()->phase() != WebRtcSession::Phase::idle; }));
    EXPECT_EQ(viewer->stream().phase(), Phase::session);
    EXPECT_FALSE(viewer->sessionId());
    EXPECT_TRUE(viewer->connecting());
    // The viewer goes while its session request is still unanswered. The session that arrives
    // afterwards has nobody to use it, and must still be closed or it would stay open on the
    // service.
    delete viewer.data();
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("DELETE /v1/sessions/ss_late")) == 1; }));
}

TEST_F(ViewerScreenTest, TheDemoSendsNothingAndCyclesItsLatency) {
    state.setDemoMode(true);
    clock.setNow(QDateTime(QDate(2025, 3, 1), QTime(12, 0, 0), Qt::UTC));
    open();
    ASSERT_TRUE(viewer->demo());
    EXPECT_FALSE(viewer->loader());
    ASSERT_TRUE(waitUntil([&] {
        const auto home = viewer->findChildren<MockAndroidHome*>();
        return !home.isEmpty() && home.first()->isVisible();
    }));
    // A set leaves open which value comes first. Five ticks that yield five different values, from
    // 18 to 34 in steps of 4, show a full round without a repeat.
    QSet<int> seen;
    for (int tick = 0; tick < 5; ++tick) {
        clock.advance(ViewerScreen::demoPingPeriod);
        seen.insert(viewer->pillMs());
        EXPECT_EQ(viewer->connectionQuality(), ConnectionQuality::excellent);
    }
    EXPECT_EQ(seen, (QSet<int>{18, 22, 26, 30, 34}));
    EXPECT_TRUE(requests().isEmpty()) << requests().join(", ").toStdString();
}

TEST_F(ViewerScreenTest, APhoneNotReadyIsWaitedForAndTriedAgainFiveSecondsLater) {
    signIn();
    // Only the first session request is refused. The viewer treats this refusal as a wait and not
    // as a failure, which is why it shows a note while message() stays empty.
    answerSessions({refusal(409, "device_not_ready", "The phone is not running yet.")});
    open();
    ASSERT_TRUE(waitUntil([&] { return viewer->note().has_value(); }));
    EXPECT_EQ(viewer->note(), QStringLiteral("This phone is starting. It will be ready shortly."));
    EXPECT_FALSE(viewer->loading());
    EXPECT_FALSE(viewer->message());
    ASSERT_TRUE(viewer->loader());
    EXPECT_EQ(viewer->loader()->headline(), *viewer->note());
    EXPECT_EQ(count(sessionsOf(work)), 1);

    clock.advance(PhoneStream::notReadyWait - 1ms);
    // Gives a request sent too early the chance to be counted before the last millisecond passes.
    test::drainEvents();
    EXPECT_EQ(count(sessionsOf(work)), 1);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return count(sessionsOf(work)) == 2; }));
    // Only the first three phases are compared, since the second attempt may already have moved on
    // by the time they are read.
    EXPECT_EQ(phases().mid(0, 3), (QList{Phase::session, Phase::retrying, Phase::session})) << phaseNames();
}

TEST_F(ViewerScreenTest, APhoneInUseOnAFirstConnectIsHeldWithTheServicesWords) {
    signIn();
    answerSessions({refusal(409, "device_in_use", "Someone else is using this phone.")});
    open();
    ASSERT_TRUE(waitUntil([&] { return viewer->held(); }));
    EXPECT_EQ(viewer->message(), QStringLiteral("Someone else is using this phone."));
    EXPECT_FALSE(viewer->loading());
    EXPECT_FALSE(viewer->connecting());

    // Only the user takes it out of the hold, with a new session.
    run(viewer->retryStream(QStringLiteral("phone not ready")));
    EXPECT_EQ(viewer->stream().phase(), Phase::held);
    EXPECT_EQ(entered(Phase::session), 1);
    EXPECT_TRUE(viewer->held());
    QWidget* again = shownButton(OverlayActions::retryLabel);
    ASSERT_TRUE(again);
    click(again);
    ASSERT_TRUE(waitUntil([&] { return viewer->sessionId().has_value(); }));
    EXPECT_FALSE(viewer->held());
    EXPECT_FALSE(viewer->message());
    EXPECT_EQ(count(sessionsOf(work)), 2);
    EXPECT_EQ(entered(Phase::session), 2);
}

TEST_F(ViewerScreenTest, ATicketRefusedOnBothDialsHasExpired) {
    signIn();
    // Two refusals use up both dials of one connect: the first with the fresh ticket, the second
    // with the renewed one. With a single refusal the second dial would get through.
    standin().control("gateway/refuse", QJsonObject{{"times", 2}});
    open();
    ASSERT_TRUE(waitUntil([&] { return viewer->message().has_value(); }, 30s)) << log.lines().join('\n').toStdString();
    EXPECT_EQ(viewer->message(), PhoneStream::ticketExpiredText);
    EXPECT_FALSE(viewer->connecting());
    EXPECT_FALSE(viewer->loading());
    // The second dial took a renewed ticket for the same session, which the viewer still names.
    EXPECT_EQ(count(sessionsOf(work)), 1);
    ASSERT_TRUE(viewer->sessionId());
    const QString session = *viewer->sessionId();
    EXPECT_EQ(count(ticketOf(session)), 1);
    EXPECT_EQ(tickets(), (QList{PhoneStream::Ticket::fresh, PhoneStream::Ticket::renewed}));
    EXPECT_EQ(viewer->stream().phase(), Phase::failed);
    // A failed stream still owns its session, so deleting the viewer has to close it just as it
    // does after a working stream.
    delete viewer.data();
    EXPECT_TRUE(waitUntil([&] { return count(QStringLiteral("DELETE /v1/sessions/") + session) == 1; }));
}

TEST_F(ViewerScreenTest, ATicketRefusedOnAReconnectWithTheTicketInHandTakesOneFreshPick) {
    signIn();
    open();
    ASSERT_TRUE(waitUntil([&] { return viewer->pictureShown(); }, 30s)) << log.lines().join('\n').toStdString();
    const QString session = *viewer->sessionId();
    // Set only once the picture shows, so the refusal falls on the reconnect's dial and not on the
    // first connect. The tickets then run fresh for the first connect, inHand for the refused dial
    // and renewed for the one that succeeds.
    standin().control("gateway/refuse", QJsonObject{{"times", 1}});
    ViewerScreenProbe(*viewer).reconnector().dropped(QStringLiteral("gateway closed"));
    clock.advance(0ms);   // the first reconnect is due at once
    ASSERT_TRUE(waitUntil([&] { return viewer->pictureShown(); }, 30s)) << log.lines().join('\n').toStdString();
    EXPECT_EQ(tickets(), (QList{PhoneStream::Ticket::fresh, PhoneStream::Ticket::inHand, PhoneStream::Ticket::renewed}));
    EXPECT_EQ(count(ticketOf(session)), 1);
    EXPECT_EQ(count(sessionsOf(work)), 1);
    EXPECT_EQ(viewer->sessionId(), session);
    EXPECT_FALSE(viewer->message());
}

TEST_F(ViewerScreenTest, APhoneInUseDuringReconnectsIsTriedFourTimesMoreThenHeld) {
    signIn();
    open();
    ASSERT_TRUE(waitUntil([&] { return viewer->pictureShown(); }, 30s)) << log.lines().join('\n').toStdString();
    // The ticket refresh is refused, so the reconnects below each need a new session.
    const QString session = *viewer->sessionId();
    standin().script(QStringLiteral("POST"), QStringLiteral("/v1/sessions/") + session + QStringLiteral("/ticket"),
                     {refusal(403, "forbidden", "No.")});
    // Passing the refresh period makes the keeper ask for a new ticket. The scripted 403 ends its
    // work for good: it is neither live nor refreshing, and does not ask again.
    passTime(StreamTicketKeeper::refreshPeriod);
    StreamTicketKeeper* keeper = ViewerScreenProbe(*viewer).ticketKeeper();
    ASSERT_TRUE(waitUntil([&] { return !keeper->live(); }));
    EXPECT_EQ(count(ticketOf(session)), 1);
    EXPECT_FALSE(keeper->refreshing());

    // Counted after the first connect, so the difference at the end holds nothing but the
    // reconnects' requests.
    const int before = count(sessionsOf(work));
    QJsonArray inUse;
    // The loop runs one past the limit because the first reconnect is not one of the retries. With
    // a limit of 4 it scripts 5 refusals: the first reconnect, then four more tries, the last of
    // which ends in the hold.
    for (int i = 0; i <= PhoneStream::inUseRetryLimit; ++i) inUse.append(refusal(409, "device_in_use", "Someone else is using this phone."));
    answerSessions(inUse);
    ViewerScreenProbe(*viewer).reconnector().dropped(QStringLiteral("gateway closed"));
    clock.advance(0ms);
    // Each wait between reconnects is at most 10 s; a failure answered within one advance is
    // retried within it too.
    for (int step = 0; step <= PhoneStream::inUseRetryLimit && !viewer->held(); ++step) {
        // Each round waits until the refusal has been dealt with, seen either as a hold or as the
        // next reconnect being due. Advancing the clock earlier would move time while no reconnect
        // was waiting for it.
        ASSERT_TRUE(waitUntil([&] { return viewer->held() || ViewerScreenProbe(*viewer).reconnector().pending(); }))
            << log.lines().join('\n').toStdString();
        if (!viewer->held()) clock.advance(10s);
    }
    ASSERT_TRUE(waitUntil([&] { return viewer->held(); })) << log.lines().join('\n').toStdString();
    EXPECT_EQ(count(sessionsOf(work)), before + PhoneStream::inUseRetryLimit + 1);
    EXPECT_EQ(viewer->message(), QStringLiteral("Someone else is using this phone."));
    // The hold must also end the reconnect run, or a later timer would try the phone again behind
    // the message.
    EXPECT_FALSE(ViewerScreenProbe(*viewer).reconnector().active());
}

TEST_F(ViewerScreenTest, AUserRetryClosesTheLiveSessionBeforeTakingANewOne) {
    signIn();
    open();
    ASSERT_TRUE(waitUntil([&] { return viewer->pictureShown(); }, 30s)) << log.lines().join('\n').toStdString();
    const QString old = *viewer->sessionId();
    // run() returns once the retry has finished, so the new session can be read on the next line
    // without waiting.
    run(viewer->retryStream(QStringLiteral("retry tapped"), true));
    ASSERT_TRUE(viewer->sessionId());
    EXPECT_NE(*viewer->sessionId(), old);
    const QStringList sent = requests();
    const qsizetype closed = sent.indexOf(QStringLiteral("DELETE /v1/sessions/") + old);
    ASSERT_GE(closed, 0) << sent.join(", ").toStdString();
    // The new session's request has to come directly after the old one's DELETE. In the other
    // order the service would see two sessions of this viewer on one phone.
    EXPECT_EQ(sent.lastIndexOf(sessionsOf(work)), closed + 1) << sent.join(", ").toStdString();
}

TEST_F(ViewerScreenTest, ADeadGatewayOnAFirstConnectNamesNoHost) {
    // Listening and closing again yields a local port on which nothing answers, so the dial fails
    // without depending on a fixed port number.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    signIn();
    answerSessions({fakeSession(QStringLiteral("ss_dead"), QStringLiteral("ws://127.0.0.1:%1").arg(port))});
    open();
    ASSERT_TRUE(waitUntil([&] { return viewer->message().has_value(); }, 30s));
    const QString message = *viewer->message();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Could not reach the gateway ("))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(u')'));
    EXPECT_FALSE(message.contains(QStringLiteral("tk_")));
    EXPECT_FALSE(log.lines().join('\n').contains(QStringLiteral("tk_secret")));
    EXPECT_EQ(viewer->stage(), QStringLiteral("dial"));
    EXPECT_EQ(viewer->gatewayHost(), QString());
}

TEST_F(ViewerScreenTest, ARetryWhileLoadingTouchesNothingButTheFlags) {
    signIn();
    open(shop);   // waking: loading, and no session asked for yet
    ASSERT_TRUE(waitUntil([&] { return count(startOf(shop)) == 1; }));
    // Once slowAfter has passed, the retry button is on show although the phone is still waking,
    // which gives the user a way to ask while loading.
    clock.advance(PreviewLoading::slowAfter);
    QWidget* again = shownButton(OverlayActions::retryLabel);
    ASSERT_TRUE(again);
    click(again);
    test::drainEvents();
    EXPECT_TRUE(viewer->loading());
    EXPECT_FALSE(viewer->held());
    EXPECT_FALSE(viewer->reconnecting());
    EXPECT_FALSE(viewer->message());
    // The wake already under way is left to finish: a retry that started over would ask for a
    // second start or for a session the phone cannot serve yet.
    EXPECT_EQ(count(sessionsOf(shop)), 0);
    EXPECT_EQ(count(startOf(shop)), 1);
    EXPECT_EQ(viewer->stream().phase(), Phase::wake);
    EXPECT_EQ(entered(Phase::session), 0);
}

TEST_F(ViewerScreenTest, AReconnectAskedWhileLoadingRaisesTheFlagAndEndsTheReconnectRun) {
    signIn();
    open(shop);
    ASSERT_TRUE(waitUntil([&] { return count(startOf(shop)) == 1; }));
    // Reports a drop although no link exists yet, which leaves a reconnect run active beside the
    // wake.
    ViewerScreenProbe(*viewer).reconnector().dropped(QStringLiteral("gateway closed"));
    ASSERT_TRUE(ViewerScreenProbe(*viewer).reconnector().active());
    // The third argument makes this a reconnect, and that is what raises reconnecting() here,
    // whereas the plain retry of the test above leaves it down. As the viewer is loading, no new
    // attempt starts.
    run(viewer->retryStream(QStringLiteral("retry while waiting"), true, true));
    EXPECT_TRUE(viewer->reconnecting());
    EXPECT_TRUE(viewer->loading());
    // The run has to end with its timer, so that no reconnect comes due later and competes with
    // the connection the wake leads to.
    EXPECT_FALSE(ViewerScreenProbe(*viewer).reconnector().active());
    EXPECT_FALSE(ViewerScreenProbe(*viewer).reconnector().pending());
    EXPECT_EQ(count(sessionsOf(shop)), 0);
    EXPECT_EQ(count(startOf(shop)), 1);
    EXPECT_EQ(viewer->stream().phase(), Phase::wake);
    EXPECT_EQ(entered(Phase::session), 0);
}

}  // namespace
