#include "fake_gateway.h"

#include "stream/gateway_connection.h"
#include "stream/phone_capture.h"
#include "stream/phone_stream.h"
#include "stream/stream_input.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace stream_test;

namespace {

QCoro::Task<bool> allowed() { co_return true; }

// What goes to the phone through the stream's own functions, against a gateway on loopback.
// The stream's link is dialled by hand; no WebRTC session is made.
class PhoneStreamSends : public testing::Test {
protected:
    void TearDown() override {
        if (GatewayConnection* link = stream.link()) test::run(link->dispose());
        clock.advance(GatewayConnection::closeDelay);
    }
    // Opens a link and dials it; the gateway then has its `peers`-th connection.
    void dial(int peers = 1) {
        stream.openLink();
        test::run(stream.link()->dial(gateway.session()));
        ASSERT_TRUE(gateway.waitForPeers(peers));
    }
    // What the gateway got over its `index`-th connection, ping and the dial's own messages left out.
    QList<QJsonObject> received(int index = 0) {
        EXPECT_TRUE(gateway.roundTrip(index));
        QList<QJsonObject> found;
        for (const QJsonObject& frame : gateway.peer(index).frames) {
            if (frame.value("type").toString() != u"ping") found << frame;
        }
        return found;
    }

    TestClock clock;
    FakeGateway gateway;
    PhoneStream stream{clock};
};

TEST_F(PhoneStreamSends, WithoutALinkOrSessionNothingGoesOutAndNothingIsRead) {
    test::LogCapture log;
    stream.sendInput(StreamInput::key(QStringLiteral("HOME")));
    stream.setKeyboardSync();
    EXPECT_FALSE(stream.sendKeyboardInset(0.3));
    stream.requestClipboard();
    stream.sendClientStats(QJsonObject{{"t", 1}});
    EXPECT_FALSE(stream.gatewayPicksQuality());
    EXPECT_FALSE(stream.multiTouch());
    EXPECT_EQ(stream.inputOpen(), std::nullopt);
    EXPECT_EQ(stream.droppedMoves(), 0);
    EXPECT_TRUE(stream.pictureSize().isEmpty());
    EXPECT_EQ(test::run(stream.captureFrame()), std::nullopt);
    EXPECT_FALSE(test::run(stream.readStatistics()).has_value());
    // The input is logged, and dropped with no session to take it.
    EXPECT_TRUE(log.contains(QStringLiteral("viewer[input]: key HOME")));
    // Nothing was kept for a link made later.
    dial();
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(PhoneStreamSends, OverTheLinkEachGoesOutAsItsGatewayMessage) {
    dial();
    stream.setKeyboardSync();
    EXPECT_TRUE(stream.sendKeyboardInset(0.25));
    stream.requestClipboard();
    stream.sendClientStats(QJsonObject{{"t", 1234}, {"pill_ms", 40}});
    const QList<QJsonObject> frames = received();
    ASSERT_EQ(frames.size(), 4);
    EXPECT_EQ(frames[0], (QJsonObject{{"type", "keyboard_sync"}, {"payload", QJsonObject{{"enabled", true}}}}));
    EXPECT_EQ(frames[1], (QJsonObject{{"type", "keyboard_inset"}, {"payload", QJsonObject{{"fraction", 0.25}}}}));
    EXPECT_EQ(frames[2].value("type").toString(), "clipboard_get");
    EXPECT_EQ(frames[3], (QJsonObject{{"type", "client_stats"}, {"payload", QJsonObject{{"t", 1234}, {"pill_ms", 40}}}}));
}

// The viewer drops the sync on the gateway's unknown-type answer; the stream keeps that for
// every later link, so a reconnect does not ask again.
TEST_F(PhoneStreamSends, KeyboardSyncStopsForGoodOnceTheGatewayDoesNotKnowIt) {
    dial();
    EXPECT_TRUE(stream.keyboardSyncWanted());
    stream.dropKeyboardSync();
    EXPECT_FALSE(stream.keyboardSyncWanted());
    stream.setKeyboardSync();
    EXPECT_TRUE(received().isEmpty());

    test::run(stream.link()->dispose());
    dial(2);
    EXPECT_FALSE(stream.keyboardSyncWanted());
    stream.setKeyboardSync();
    EXPECT_TRUE(received(1).isEmpty());
}

// Touches are never logged, and a text only by its type: what the user types stays out of the log.
TEST_F(PhoneStreamSends, InputIsLoggedByItsTypeAndKeyOnly) {
    struct Case {
        const char* name;
        StreamInput input;
        const char* logged;   // null for no line
    };
    const Case cases[] = {
        {"key", StreamInput::key(QStringLiteral("BACK")), "viewer[input]: key BACK"},
        {"text", StreamInput::text(QStringLiteral("my secret words")), "viewer[input]: text"},
        {"touch", StreamInput::touchDown({}, 0.5, 0.5, 1), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        stream.sendInput(c.input);
        if (c.logged) EXPECT_EQ(log.lines(), QStringList{QString::fromUtf8(c.logged)});
        else EXPECT_TRUE(log.lines().isEmpty());
        EXPECT_FALSE(log.contains(QStringLiteral("secret")));
    }
}

// The capture acts only with a session: without one a request asks nothing; a stop the user
// makes still tells the gateway, and only while whoever shows it is there.
TEST_F(PhoneStreamSends, CaptureRequestsNeedASessionAndAStopTellsTheGateway) {
    dial();
    PhoneCapture& capture = stream.capture();
    EXPECT_EQ(&capture, &stream.capture());
    int asked = 0;
    int changes = 0;
    bool alive = true;
    PhoneCapture::Hooks hooks;
    hooks.ask = [&](PhoneCapture::Kind) -> QCoro::Task<bool> {
        ++asked;
        return allowed();
    };
    hooks.alive = [&] { return alive; };
    capture.setHooks(std::move(hooks));
    QObject::connect(&capture, &PhoneCapture::changed, [&] { ++changes; });

    CameraRequest open;
    open.active = true;
    test::run(capture.request(PhoneCapture::Kind::camera, true, open));
    test::run(capture.request(PhoneCapture::Kind::mic, true));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(received().isEmpty());

    test::run(capture.stop(PhoneCapture::Kind::camera));
    test::run(capture.stop(PhoneCapture::Kind::mic));
    alive = false;
    test::run(capture.stop(PhoneCapture::Kind::mic));
    const QList<QJsonObject> frames = received();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0], (QJsonObject{{"type", "camera_state"}, {"payload", QJsonObject{{"state", "stopped"}, {"reason", "user"}}}}));
    EXPECT_EQ(frames[1], (QJsonObject{{"type", "mic_state"}, {"payload", QJsonObject{{"state", "stopped"}, {"reason", "user"}}}}));
    EXPECT_EQ(changes, 2);
}

}  // namespace

// What the link tells reaches the stream's listeners only while its attempt is current: a
// retry cuts it off at once, a busy phone is heard until the next link.
TEST_F(PhoneStreamSends, WhatTheLinkTellsIsPassedOnForItsAttemptOnly) {
    QStringList heard;
    QObject::connect(&stream, &PhoneStream::imeChanged, [&heard] { heard << QStringLiteral("ime"); });
    QObject::connect(&stream, &PhoneStream::clipboardRead, [&heard](const QString& text) { heard << text; });
    QObject::connect(&stream, &PhoneStream::multiTouchChanged, [&heard](bool multi) { heard << (multi ? "multi" : "single"); });
    QObject::connect(&stream, &PhoneStream::busyTold, [&heard] { heard << QStringLiteral("busy"); });
    const auto tell = [](GatewayConnection* link) {
        emit link->ime(ImeState{});
        emit link->clipboard(QStringLiteral("copied"));
        emit link->multiTouchChanges(true);
        emit link->phoneBusy(QStringLiteral("busy"));
    };
    GatewayConnection& first = stream.openLink();
    tell(&first);
    EXPECT_EQ(heard, (QStringList{"ime", "copied", "multi", "busy"}));
    // With no picture yet, the busy phone is the stream's to wait for longer.
    EXPECT_TRUE(stream.state().phoneBusy);
    EXPECT_EQ(stream.state().note, PhoneStream::busyNote);

    heard.clear();
    stream.cancelAttemptSubscriptions();
    tell(&first);
    EXPECT_EQ(heard, QStringList{"busy"});

    heard.clear();
    tell(&stream.openLink());
    EXPECT_EQ(heard, (QStringList{"ime", "copied", "multi", "busy"}));
}
