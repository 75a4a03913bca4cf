#include "stream/stream_reconnector.h"
#include "stream/webrtc_session.h"

#include "viewer_test_fixture.h"

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;

namespace {

class ViewerRecoveryTest : public ViewerScreenTest {
protected:
    void streamingNow() {
        ASSERT_TRUE(waitUntil([&] { return viewer->pictureShown(); }, 30s)) << log.lines().join('\n').toStdString();
    }
    int lines(const QString& fragment) const {
        int found = 0;
        for (const QString& line : log.lines()) found += line.contains(fragment) ? 1 : 0;
        return found;
    }
    void negotiated(int times) {
        ASSERT_TRUE(waitUntil([&] { return lines(QStringLiteral("viewer[webrtc]: negotiated, waiting for media")) == times; }, 30s))
            << log.lines().join('\n').toStdString();
    }
    // A phone that negotiates and never shows a picture.
    void phoneShowsNothing() { standin().control("gateway/phone", QJsonObject{{"media", "png"}, {"frames", 0}}); }
    void sendToViewers(const QJsonObject& message) { standin().control("gateway/send", QJsonObject{{"message", message}}); }
};

TEST_F(ViewerRecoveryTest, WithoutAPictureItRetriesOnceAfterEightSecondsThenGivesUpAfterTwenty) {
    signIn();
    phoneShowsNothing();
    open();
    negotiated(1);
    passTime(ViewerScreen::firstMediaWait - 1ms);
    EXPECT_FALSE(log.contains(QStringLiteral("viewer[media]")));
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("viewer[media]: silent for 8s, retrying once")); }, 5s)) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(viewer->reconnecting());
    EXPECT_TRUE(viewer->loading());
    EXPECT_TRUE(log.contains(QStringLiteral("viewer[retry]: no picture within 8s")));
    negotiated(2);

    passTime(ViewerScreen::laterMediaWait - 1ms);
    EXPECT_FALSE(viewer->message());
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return viewer->message().has_value(); }));
    EXPECT_EQ(viewer->message(), ViewerScreen::noPictureText);
    EXPECT_TRUE(log.contains(QStringLiteral("viewer[media]: nothing delivered within 20s")));
    EXPECT_EQ(lines(QStringLiteral("viewer[retry]:")), 1);
    EXPECT_FALSE(viewer->loading());
    EXPECT_FALSE(viewer->reconnecting());
}

TEST_F(ViewerRecoveryTest, ABusyPhoneIsGivenLongerWithANote) {
    signIn();
    phoneShowsNothing();
    open();
    negotiated(1);
    sendToViewers({{"type", "error"}, {"payload", QJsonObject{{"code", "phone_busy"}, {"message", "Busy."}}}});
    ASSERT_TRUE(waitUntil([&] { return viewer->phoneBusy(); }));
    EXPECT_EQ(viewer->note(), ViewerScreen::busyNote);
    const auto started = clock.now();
    passTime(ViewerScreen::firstMediaWait);
    EXPECT_FALSE(log.contains(QStringLiteral("viewer[retry]")));
    passTime(ViewerScreen::busyMediaWait - ViewerScreen::firstMediaWait - 1ms);
    EXPECT_FALSE(viewer->message());
    EXPECT_EQ(started.msecsTo(clock.now()) + 1, std::chrono::milliseconds(ViewerScreen::busyMediaWait).count());
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return viewer->message().has_value(); }));
    EXPECT_EQ(viewer->message(), ViewerScreen::stillBusyText);
    EXPECT_FALSE(log.contains(QStringLiteral("viewer[retry]")));
}

TEST_F(ViewerRecoveryTest, ABusyPhoneDuringTheHandshakeArmsTheLongWatchdog) {
    signIn();
    phoneShowsNothing();
    standin().control("gateway/send", QJsonObject{{"message", QJsonObject{{"type", "error"}, {"payload", QJsonObject{{"code", "phone_busy"}}}}},
                                                  {"on_connect", true}});
    open();
    negotiated(1);
    EXPECT_TRUE(viewer->phoneBusy());
    EXPECT_EQ(viewer->note(), ViewerScreen::busyNote);
    passTime(ViewerScreen::busyMediaWait - 1ms);
    EXPECT_FALSE(viewer->message());
    EXPECT_FALSE(log.contains(QStringLiteral("viewer[retry]")));
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return viewer->message().has_value(); }));
    EXPECT_EQ(viewer->message(), ViewerScreen::stillBusyText);
}

TEST_F(ViewerRecoveryTest, AShortIceDisconnectIsForgivenALongerOneReconnectsOnce) {
    signIn();
    open();
    streamingNow();
    WebRtcSession* session = viewer->session();
    ASSERT_TRUE(session);
    emit session->iceConnectionState(QStringLiteral("disconnected"));
    clock.advance(ViewerScreen::iceGraceTime - 1ms);
    emit session->iceConnectionState(QStringLiteral("connected"));
    clock.advance(ViewerScreen::iceGraceTime);
    EXPECT_FALSE(log.contains(QStringLiteral("viewer[ice]")));
    EXPECT_FALSE(viewer->reconnector().active());

    emit session->iceConnectionState(QStringLiteral("disconnected"));
    emit session->iceConnectionState(QStringLiteral("disconnected"));   // the grace is not restarted
    clock.advance(ViewerScreen::iceGraceTime);
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("viewer[retry]: ice disconnected")); }));
    EXPECT_EQ(lines(QStringLiteral("viewer[ice]: still disconnected after 1s, reconnecting")), 1);
    EXPECT_EQ(lines(QStringLiteral("viewer[retry]:")), 1);
    streamingNow();
}

TEST_F(ViewerRecoveryTest, AFailedPeerConnectionIsADrop) {
    signIn();
    open();
    streamingNow();
    emit viewer->session()->connectionState(QStringLiteral("failed"));
    EXPECT_TRUE(log.contains(QStringLiteral("viewer[webrtc]: failed, reconnecting")));
    clock.advance(0ms);
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("viewer[retry]: peer connection failed")); }));
    streamingNow();
}

TEST_F(ViewerRecoveryTest, APhoneOpenedElsewhereIsHeldWithoutAReconnect) {
    signIn();
    open();
    streamingNow();
    standin().control("gateway/close", QJsonObject{{"code", 4409}});
    ASSERT_TRUE(waitUntil([&] { return viewer->held(); }));
    EXPECT_EQ(viewer->message(), QStringLiteral("This phone was opened on another device"));
    EXPECT_TRUE(log.contains(QStringLiteral("viewer[gateway]: closed ")));
    passTime(30s);
    EXPECT_FALSE(viewer->reconnector().active());
    EXPECT_FALSE(log.contains(QStringLiteral("viewer[reconnect]")));
    EXPECT_FALSE(log.contains(QStringLiteral("viewer[retry]")));
}

TEST_F(ViewerRecoveryTest, BackWithAHealthyStreamOnlyChecksTheLink) {
    signIn();
    open();
    streamingNow();
    const QString session = *viewer->sessionId();
    life.move(LifeCycle::State::hidden);
    clock.advance(2s);
    life.move(LifeCycle::State::resumed);
    test::drainEvents();
    EXPECT_FALSE(log.contains(QStringLiteral("viewer[lifecycle]")));
    EXPECT_FALSE(log.contains(QStringLiteral("viewer[retry]")));
    EXPECT_FALSE(viewer->reconnector().active());
    EXPECT_EQ(viewer->sessionId(), session);
    EXPECT_TRUE(viewer->pictureShown());
}

TEST_F(ViewerRecoveryTest, ADropThatCameDueWhileAwayReconnectsOnReturn) {
    signIn();
    open();
    streamingNow();
    life.move(LifeCycle::State::hidden);
    viewer->reconnector().dropped(QStringLiteral("gateway closed"));
    clock.advance(0ms);
    test::drainEvents();
    EXPECT_FALSE(log.contains(QStringLiteral("viewer[retry]")));

    clock.advance(3s);
    life.move(LifeCycle::State::resumed);
    EXPECT_TRUE(log.contains(QStringLiteral("viewer[lifecycle]: transport dead after 3s away, reconnecting")));
    clock.advance(0ms);
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("viewer[retry]: back from background, transport dead")); }));
    streamingNow();
}

// The gateway goes away under a streaming phone: the viewer comes back on the same session.
TEST_F(ViewerRecoveryTest, AClosedGatewayIsReattachedWithTheTicketInHand) {
    signIn();
    open();
    streamingNow();
    const QString session = *viewer->sessionId();
    standin().control("gateway/close", QJsonObject{{"code", 1001}});
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("viewer[gateway]: closed ")); }));
    passTime(1s, 250ms);   // a gateway going away is given up to 1 s to hand its phones over
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("viewer[ticket]: reattaching with the ticket in hand")); }, 10s))
        << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("viewer[reconnect]: attempt ")));
    EXPECT_TRUE(log.contains(QStringLiteral("viewer[retry]: gateway closed")));
    negotiated(2);
    streamingNow();
    EXPECT_EQ(count(sessionsOf(work)), 1);
    EXPECT_EQ(viewer->sessionId(), session);
    EXPECT_FALSE(viewer->message());
}

TEST_F(ViewerRecoveryTest, TheViewerCountTellsWhetherThePhoneIsWatchedElsewhere) {
    signIn();
    open();
    streamingNow();
    EXPECT_FALSE(viewer->shared());
    sendToViewers({{"type", "viewers"}, {"payload", QJsonObject{{"count", 2}}}});
    ASSERT_TRUE(waitUntil([&] { return viewer->shared(); }));
}

}  // namespace
