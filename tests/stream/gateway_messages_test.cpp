/*
 * Drives a real connection with raw JSON frames from a fake gateway and compares what it
 * publishes. Each test sends a frame through eventsFor(), which returns the recorder's lines for
 * that frame alone, and then checks the state the connection keeps. The frames of one test share
 * one connection, so their order matters wherever a later check reads a remembered value. Remote
 * candidates and log lines are checked apart, as they leave no line in the event list.
 */
#include "fake_gateway.h"
#include "gateway_recorder.h"

#include "stream/gateway_connection.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace stream_test;

namespace {

// What each incoming frame publishes, over a real socket. Frames that are malformed or of
// a type outside the table publish nothing, and the link goes on.
class GatewayMessages : public testing::Test {
protected:
    void SetUp() override {
        // The dial has to finish and the gateway has to see its peer before a test sends, or the
        // first frame could go out with nobody connected.
        test::run(connection.dial(gateway.session()));
        ASSERT_TRUE(gateway.waitForPeers(1));
    }

    // The events published for one raw frame.
    QStringList eventsFor(const QString& frame) {
        // Clearing first ties the returned lines to this frame. The round trip comes before the
        // read, because the frame crosses a real socket and its events are not there when
        // sendRaw() returns.
        recorder.events.clear();
        gateway.sendRaw(frame);
        EXPECT_TRUE(gateway.roundTrip());
        return recorder.events;
    }

    // Members are built in this order: the connection takes the clock and the recorder takes the
    // connection, so neither may move above what it uses.
    TestClock clock;
    FakeGateway gateway;
    GatewayConnection connection{clock};
    GatewayRecorder recorder{connection};
};

// Besides the plain mappings, the table pins the defaults and conversions: a missing payload can
// still publish (call idle, empty clipboard text, keyboard sync on), while a fractional count or
// width is cut to a whole number, so 3.9 gives 3 and 1280.7 gives 1280. A facing other than
// "front", such as "user", comes out as back.
TEST_F(GatewayMessages, EachTypePublishesOnItsStream) {
    struct Case { const char* frame; QStringList expected; };
    // An empty list means the frame was taken without an event. Some texts come from more than one
    // frame: "unsupported zoom" is expected both from the unknown_type message and from an error
    // with that code. For ime, secure=1 is expected though the frame has no such field, only the
    // kind visible_password.
    const Case cases[] = {
        {R"({"type":"call_state","payload":{"state":"offhook"}})", {"call active"}},
        {R"({"type":"call_state","payload":{"state":"active"}})", {"call active"}},
        {R"({"type":"call_state","payload":{"state":"ringing"}})", {"call ringing"}},
        {R"({"type":"call_state","payload":{"state":"idle"}})", {"call idle"}},
        {R"({"type":"call_state"})", {"call idle"}},
        {R"({"type":"stream_quality","payload":{"level":"Data Saver","reason":"congestion"}})", {"streamQuality data_saver congestion"}},
        {R"({"type":"stream_quality","payload":{"level":"high"}})", {"streamQuality high "}},
        {R"({"type":"stream_quality","payload":{"level":"auto","reason":"x"}})", {}},
        {R"({"type":"stream_quality","payload":{"level":"ultra"}})", {}},
        {R"({"type":"stream_quality","payload":{}})", {}},
        {R"({"type":"viewers","payload":{"count":2.0}})", {"viewers 2"}},
        {R"({"type":"viewers","payload":{"count":3.9}})", {"viewers 3"}},
        {R"({"type":"viewers","payload":{"count":0}})", {}},
        {R"({"type":"viewers","payload":{}})", {}},
        {R"({"type":"clipboard","payload":{"text":"copied"}})", {"clipboard copied"}},
        {R"({"type":"clipboard","payload":null})", {"clipboard "}},
        {R"({"type":"clipboard"})", {"clipboard "}},
        {R"({"type":"ime","payload":{"shown":true,"focused":true,"kind":"visible_password","action":"done"}})",
         {"ime shown=1 focused=1 kind=visible_password action=done secure=1 own=none"}},
        {R"({"type":"ime","payload":{"orvane":false}})", {"ime shown=0 focused=0 kind=none action=none secure=0 own=0"}},
        {R"({"type":"keyboard_sync_ok"})", {"keyboardSync 1"}},
        {R"({"type":"keyboard_sync_ok","payload":{"enabled":false}})", {"keyboardSync 0"}},
        {R"({"type":"capabilities","payload":{"capabilities":["multi_touch"]}})", {"multiTouch 1"}},
        {R"({"type":"capabilities","payload":{"capabilities":"multi_touch"}})", {"multiTouch 0"}},
        {R"({"type":"camera_open","payload":{"facing":"user","width":1280.7,"height":720}})", {"camera open back 1280x720 fps none"}},
        {R"({"type":"camera_open","payload":{"facing":"front","fps":30}})", {"camera open front nonexnone fps 30"}},
        {R"({"type":"camera_close"})", {"camera close"}},
        {R"({"type":"mic_open"})", {"mic 1"}},
        {R"({"type":"mic_close","payload":{}})", {"mic 0"}},
        {R"({"type":"unknown_type","payload":{"type":"zoom"}})", {"unsupported zoom"}},
        {R"({"type":"unknown_type","for":"pinch"})", {"unsupported pinch"}},
        {R"({"type":"unknown_type"})", {"unsupported "}},
        {R"({"type":"error","payload":{"code":"clipboard_failed","message":"denied"}})", {"clipboardFailed denied"}},
        {R"({"type":"error","payload":{"code":"clipboard_failed"}})", {"clipboardFailed "}},
        {R"({"type":"error","payload":{"code":"phone_busy","message":"installing"}})", {"phoneBusy installing"}},
        {R"({"type":"error","payload":{"code":"unknown_type","type":"zoom"}})", {"unsupported zoom"}},
        {R"({"type":"error","payload":{"code":"internal","message":"boom"}})", {}},
        {R"({"type":"display_size","payload":{"width":1080,"height":2400}})", {}},
        {R"({"type":"answer","payload":{"sdp":"v=0"}})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(eventsFor(QString::fromUtf8(c.frame)), c.expected);
    }
    // The 3 comes from the 3.9 frame. The later frames with a count of 0 and with no count
    // published nothing and did not replace it.
    EXPECT_EQ(connection.viewerCount(), 3);
    // Holds although the "ultra" and empty quality frames come after the "auto" one, so a level
    // that is not understood does not undo the choice.
    EXPECT_TRUE(connection.gatewayPicksQuality());
    EXPECT_TRUE(connection.isOpen());
}

// One field of the wrong type discards the whole frame, not just that field. The viewers count "2"
// is text and 1e400 is too large for a double, so neither counts as a number.
TEST_F(GatewayMessages, MalformedFramesAndUnknownTypesPublishNothing) {
    const char* frames[] = {
        "not json at all",
        "[1, 2, 3]",
        "\"a text\"",
        "{",
        R"({"type":"clipboard","payload":"text"})",
        R"({"type":"clipboard","payload":[]})",
        R"({"type":"clipboard","payload":{"text":5}})",
        R"({"type":5,"payload":{}})",
        R"({"payload":{"text":"x"}})",
        R"({"type":"brand_new","payload":{"x":1}})",
        R"({"type":"viewers","payload":{"count":"2"}})",
        R"({"type":"viewers","payload":{"count":1e400}})",
        R"({"type":"keyboard_sync_ok","payload":{"enabled":"yes"}})",
        R"({"type":"stream_quality","payload":{"level":"high","reason":7}})",
        R"({"type":"stream_quality","payload":{"level":["high"]}})",
        R"({"type":"call_state","payload":{"state":1}})",
        R"({"type":"ime","payload":{"shown":true,"hint":12}})",
        R"({"type":"camera_open","payload":{"width":"wide"}})",
        R"({"type":"unknown_type","payload":{"type":1}})",
        R"({"type":"error","payload":{"code":7,"message":"x"}})",
        R"({"type":"error","payload":{"code":"device_in_use","message":false}})",
        R"({"type":"answer","payload":{"sdp":{}}})",
        R"({"type":"pong","payload":{"t":-5}})",
        R"({"type":"display_size","payload":{"width":"wide"}})",
    };
    for (const char* frame : frames) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(eventsFor(QString::fromUtf8(frame)), QStringList());
    }
    EXPECT_TRUE(recorder.ends.isEmpty());
    // The device_in_use frame carries a readable code but a message of the wrong type, and still
    // its code is not remembered.
    EXPECT_EQ(connection.lastErrorCode(), std::nullopt);
    // Still unset, not 0: no viewers frame in the list held a usable count.
    EXPECT_EQ(connection.viewerCount(), std::nullopt);
    EXPECT_FALSE(connection.gatewayPicksQuality());
    // The link is still whole.
    EXPECT_EQ(eventsFor(QStringLiteral(R"({"type":"mic_open"})")), QStringList{"mic 1"});
}

TEST_F(GatewayMessages, RemoteCandidatesGoToTheWebRtcSessionWhole) {
    // The returned lines are ignored here because the recorder keeps candidates in remoteIce, not
    // in events.
    eventsFor(QStringLiteral(R"({"type":"ice","payload":{"candidate":"candidate:1 1 udp","sdpMid":"0","sdpMLineIndex":0}})"));
    ASSERT_EQ(recorder.remoteIce.size(), 1);
    EXPECT_EQ(recorder.remoteIce[0],
              (QJsonObject{{"candidate", "candidate:1 1 udp"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}));

    // A session that is gone hears no more candidates, and nothing reaches into it.
    QList<QJsonObject> heard;
    // The object serves as the context of the connect below. Qt drops a connection when its
    // context object is destroyed, which is what the reset relies on.
    auto session = std::make_unique<QObject>();
    QObject::connect(&connection, &GatewayConnection::iceCandidate, session.get(), [&](const QJsonObject& c) { heard.append(c); });
    eventsFor(QStringLiteral(R"({"type":"ice","payload":{"candidate":"c"}})"));
    EXPECT_EQ(heard.size(), 1);
    session.reset();
    EXPECT_EQ(eventsFor(QStringLiteral(R"({"type":"ice","payload":{"candidate":"d"}})")), QStringList());
    EXPECT_EQ(heard.size(), 1);
    // The recorder was connected throughout and has all three candidates, so the last one did
    // arrive; it is only the destroyed session that missed it, leaving heard at 1.
    EXPECT_EQ(recorder.remoteIce.size(), 3);
}

// These types publish no event, so the log line is the only trace the test can check.
TEST_F(GatewayMessages, InformationalMessagesAreLogged) {
    struct Case { const char* frame; const char* line; };
    // The expected lines fix how values are printed: 0.5 keeps its fraction, 1080.0 is written as
    // 1080, and an absent field appears as null instead of suppressing the line.
    const Case cases[] = {
        {R"({"type":"playout_delay","payload":{"min_ms":40,"max_ms":120,"source":"gateway"}})",
         "gateway: picture smoothing 40-120 ms (gateway)"},
        {R"({"type":"playout_delay","payload":{"min_ms":0.5}})", "gateway: picture smoothing 0.5-null ms (null)"},
        {R"({"type":"display_size","payload":{"width":1080.0,"height":2400}})", "gateway: phone screen now 1080x2400"},
        {R"({"type":"display_size","payload":{"height":2400}})", "gateway: phone screen now nullx2400"},
        {R"({"type":"display_shape_failed","payload":{"code":"unsupported","message":"no"}})",
         "gateway: phone screen not reshaped (unsupported: no)"},
        {R"({"type":"keyboard_inset_ok","payload":{"fraction":0.25}})", "gateway: keyboard band at 0.25"},
        {R"({"type":"keyboard_inset_failed","payload":{"code":"range"}})", "gateway: keyboard band refused (range: null)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        // A new capture for each case keeps a line logged for an earlier frame from satisfying
        // this one. Other lines may be logged as well, since only the presence of the expected one
        // is checked.
        test::LogCapture log;
        EXPECT_EQ(eventsFor(QString::fromUtf8(c.frame)), QStringList());
        EXPECT_TRUE(log.lines().contains(QString::fromUtf8(c.line))) << log.lines().join(u'\n').toStdString();
    }
}

}  // namespace
