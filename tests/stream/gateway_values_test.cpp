#include "records/wire_rules.h"
#include "stream/camera_request.h"
#include "stream/gateway_connection.h"
#include "stream/gateway_end.h"
#include "stream/gateway_values.h"
#include "stream/ime_state.h"
#include "stream/remote_candidate.h"
#include "stream/stream_input.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }
QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

TEST(StreamQualityGrade, TruncatesToWholeMillisecondsAndGrades) {
    struct Case { std::chrono::microseconds rtt; StreamQuality expected; };
    const Case cases[] = {
        {0us, StreamQuality::excellent},      {49'999us, StreamQuality::excellent}, {50ms, StreamQuality::good},
        {99'999us, StreamQuality::good},      {100ms, StreamQuality::fair},         {199'999us, StreamQuality::fair},
        {200ms, StreamQuality::poor},         {-5ms, StreamQuality::excellent},    {10s, StreamQuality::poor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtt.count());
        EXPECT_EQ(StreamQuality::fromRtt(c.rtt), c.expected);
    }
}

TEST(GatewayEnums, ParseCallStateAndFacing) {
    EXPECT_EQ(PhoneCallState::parse(QStringLiteral("ringing")), PhoneCallState::ringing);
    EXPECT_EQ(PhoneCallState::parse(QStringLiteral("active")), PhoneCallState::active);
    EXPECT_EQ(PhoneCallState::parse(QStringLiteral("offhook")), PhoneCallState::active);
    EXPECT_EQ(PhoneCallState::parse(QStringLiteral("idle")), PhoneCallState::idle);
    EXPECT_EQ(PhoneCallState::parse(QStringLiteral("Ringing")), PhoneCallState::idle);
    EXPECT_EQ(PhoneCallState::parse(std::nullopt), PhoneCallState::idle);
    EXPECT_EQ(CameraFacing::parse(QStringLiteral("front")), CameraFacing::front);
    EXPECT_EQ(CameraFacing::parse(QStringLiteral("user")), CameraFacing::back);
    EXPECT_EQ(CameraFacing::parse(std::nullopt), CameraFacing::back);
}

TEST(ImeStateFromJson, ReadsDefaultsAndInfersSecureFromThePasswordKind) {
    struct Case { const char* payload; ImeState expected; };
    const Case cases[] = {
        {"{}", {}},
        {R"({"shown": true, "focused": true, "kind": "text", "action": "go", "orvane": true})",
         {true, true, QStringLiteral("text"), QStringLiteral("go"), false, true}},
        {R"({"kind": "number_password"})", {false, false, QStringLiteral("number_password"), std::nullopt, true, std::nullopt}},
        {R"({"kind": "Password"})", {false, false, QStringLiteral("Password"), std::nullopt, false, std::nullopt}},
        {R"({"kind": "password", "secure": false})", {false, false, QStringLiteral("password"), std::nullopt, false, std::nullopt}},
        {R"({"secure": true, "orvane": false})", {false, false, std::nullopt, std::nullopt, true, false}},
        {R"({"kind": null, "package": "com.x", "hint": "Name", "input_type": 1.0, "ime_options": 6, "method": "gboard"})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(ImeState::fromJson(json(c.payload)), c.expected);
    }
}

TEST(ImeStateFromJson, AnyKnownKeyOfTheWrongKindRefusesThePayload) {
    for (const char* payload : {R"({"shown": "yes"})", R"({"kind": 3})", R"({"secure": 1})", R"({"orvane": "true"})",
                                R"({"package": 1})", R"({"hint": false})", R"({"input_type": "1"})",
                                R"({"ime_options": []})", R"({"method": {}})", R"({"action": true})"}) {
        SCOPED_TRACE(payload);
        EXPECT_THROW(ImeState::fromJson(json(payload)), DecodingFault);
    }
}

TEST(CameraRequestOpen, ReadsFacingAndWholeNumbers) {
    const CameraRequest request = CameraRequest::open(json(R"({"facing": "front", "width": 1280.7, "height": 720, "fps": 29.97})"));
    EXPECT_TRUE(request.active);
    EXPECT_EQ(request.facing, CameraFacing::front);
    EXPECT_EQ(request.width, 1280);
    EXPECT_EQ(request.height, 720);
    EXPECT_EQ(request.fps, 29);

    const CameraRequest bare = CameraRequest::open(json(R"({"facing": "environment", "width": 1e30})"));
    EXPECT_EQ(bare.facing, CameraFacing::back);
    EXPECT_EQ(bare.width, std::numeric_limits<int>::max());
    EXPECT_EQ(bare.height, std::nullopt);
    EXPECT_EQ(bare.fps, std::nullopt);

    EXPECT_EQ(CameraRequest::close(), (CameraRequest{false, CameraFacing::back, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_THROW(CameraRequest::open(json(R"({"width": "1280"})")), DecodingFault);
    EXPECT_THROW(CameraRequest::open(json(R"({"facing": 1})")), DecodingFault);
}

// The payload of an "ice" frame as the WebRTC session reads it; an index that names no m-line
// counts as none, and 1e10, which does not fit an int, is never converted to one.
TEST(RemoteCandidateFromJson, ReadsTheLineIndexOnlyWhenItCanNameALine) {
    struct Case {
        const char* frame;
        RemoteCandidate expected;
    };
    const Case cases[] = {
        {R"({"type":"ice","payload":{"candidate":"x","sdpMLineIndex":1e10}})", {"x", std::nullopt, std::nullopt}},
        {R"({"type":"ice","payload":{"candidate":"c","sdpMid":"1","sdpMLineIndex":1}})", {"c", 1, QStringLiteral("1")}},
        {R"({"type":"ice","payload":{"candidate":"c","sdpMLineIndex":2.9}})", {"c", 2, std::nullopt}},
        {R"({"type":"ice","payload":{"candidate":"c","sdpMLineIndex":-1}})", {"c", std::nullopt, std::nullopt}},
        {R"({"type":"ice","payload":{"candidate":"c","sdpMLineIndex":2147483648}})", {"c", std::nullopt, std::nullopt}},
        {R"({"type":"ice","payload":{"candidate":"c","sdpMLineIndex":"0","sdpMid":null}})", {"c", std::nullopt, std::nullopt}},
        {R"({"type":"ice","payload":{"candidate":7,"sdpMid":0}})", {"", std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(RemoteCandidate::fromJson(json(c.frame).value("payload").toObject()), c.expected);
    }
}

TEST(StreamInputBodies, AreTheWireObjects) {
    struct Case { StreamInput input; const char* expected; };
    const Case cases[] = {
        {StreamInput::key(QStringLiteral("back")), R"({"key":"back","type":"key"})"},
        {StreamInput::key(QStringLiteral("278"), {QStringLiteral("ctrl")}), R"({"key":"278","modifiers":["ctrl"],"type":"key"})"},
        {StreamInput::text(QStringLiteral("héllo")), R"({"text":"héllo","type":"text"})"},
        {StreamInput::rotate(), R"({"type":"rotate"})"},
        {StreamInput::orientation(5), R"({"rotation":1,"type":"rotate"})"},
        {StreamInput::orientation(-1), R"({"rotation":3,"type":"rotate"})"},
        {StreamInput::orientation(std::numeric_limits<int>::min()), R"({"rotation":0,"type":"rotate"})"},
        {StreamInput::touchDown(std::nullopt, 0.25, 0.5, 1234.5), R"({"t":1234.5,"type":"touch_down","x":0.25,"y":0.5})"},
        {StreamInput::touchMove(2, 1, 0, 10), R"({"pointer_id":2,"t":10,"type":"touch_move","x":1,"y":0})"},
        {StreamInput::touchUp(0, 0.1, 0.9, 11.25), R"({"pointer_id":0,"t":11.25,"type":"touch_up","x":0.1,"y":0.9})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(compact(c.input.body()), QString::fromUtf8(c.expected));
    }
    // Touch coordinates are reals on the wire even when whole.
    EXPECT_TRUE(StreamInput::touchMove(2, 1, 0, 10).body().value("x").isDouble());
}

TEST(GatewayEndText, MessagesAndFinalityFollowCodeThenError) {
    struct Case {
        GatewayEnd end;
        bool final;
        const char* message;
        const char* text;
    };
    const Case cases[] = {
        {{4409, "", false, std::nullopt, std::nullopt}, true, "This phone was opened on another device", "GatewayEnd(4409 \"\" )"},
        {{std::nullopt, "", false, "session_replaced", "x"}, true, "This phone was opened on another device",
         "GatewayEnd(null \"\" session_replaced)"},
        {{4429, "busy", false, std::nullopt, std::nullopt}, true, "Someone else is watching this phone right now",
         "GatewayEnd(4429 \"busy\" )"},
        {{std::nullopt, "", false, "device_in_use", "  someone is here "}, true, "Someone is here",
         "GatewayEnd(null \"\" device_in_use)"},
        {{1000, "", false, "device_in_use", "   "}, true, "Someone else is watching this phone right now",
         "GatewayEnd(1000 \"\" device_in_use)"},
        {{4401, "Signed out by the Control Plane", false, std::nullopt, std::nullopt}, true,
         "This stream ended because you were signed out", "GatewayEnd(4401 \"Signed out by the Control Plane\" )"},
        {{4401, "ticket expired", false, std::nullopt, std::nullopt}, false, "The stream closed",
         "GatewayEnd(4401 \"ticket expired\" )"},
        {{4000, "control plane", false, std::nullopt, std::nullopt}, false, "The stream closed",
         "GatewayEnd(4000 \"control plane\" )"},
        {{1008, "", false, std::nullopt, std::nullopt}, false, "The connection was sending too much. Try again",
         "GatewayEnd(1008 \"\" )"},
        {{std::nullopt, "", true, "internal", "boom"}, false, "The stream closed", "GatewayEnd(null \"\" internal silent)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.end.isFinal(), c.final);
        EXPECT_EQ(c.end.message(), QString::fromUtf8(c.message));
        EXPECT_EQ(c.end.toString(), QString::fromUtf8(c.text));
    }
    EXPECT_STREQ(GatewayEnded(cases[0].end).what(), "GatewayEnded(GatewayEnd(4409 \"\" ))");
    EXPECT_STREQ(GatewayTicketExpired().what(), "GatewayTicketExpired: request a fresh session and reconnect");
}

TEST(GatewayAnswerMedia, AVideoSectionWithAPortAndH264MeansAVideoTrack) {
    struct Case { const char* sdp; StreamMedia expected; };
    const Case cases[] = {
        {"v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 H264/90000\r\n", StreamMedia::videoTrack},
        {"v=0\r\nm=video 0 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 H264/90000\r\n", StreamMedia::pngFrames},
        {"v=0\r\nm=video   0\tUDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 h264/90000\r\n", StreamMedia::pngFrames},
        {"v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 98\r\na=rtpmap:98 VP8/90000\r\n", StreamMedia::pngFrames},
        {"v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\n", StreamMedia::pngFrames},
        {"", StreamMedia::pngFrames},
        {"M=VIDEO 50000 RTP/AVP 96\r\nA=RTPMAP:96 H264/90000", StreamMedia::videoTrack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sdp);
        EXPECT_EQ(GatewayConnection::mediaForAnswer(QString::fromUtf8(c.sdp)), c.expected);
    }
}

TEST(GatewayCapabilities, AreReadFromAListOnly) {
    EXPECT_TRUE(GatewayConnection::multiTouchFrom(json(R"({"capabilities": ["set_rotation", "multi_touch"]})")));
    EXPECT_TRUE(GatewayConnection::setRotationFrom(json(R"({"capabilities": ["set_rotation", "multi_touch"]})")));
    EXPECT_FALSE(GatewayConnection::multiTouchFrom(json(R"({"capabilities": ["set_rotation", 5]})")));
    EXPECT_FALSE(GatewayConnection::multiTouchFrom(json(R"({"capabilities": "multi_touch"})")));
    EXPECT_FALSE(GatewayConnection::setRotationFrom(json(R"({})")));
}

TEST(GatewayCloseReason, IsCutToACharacterBoundaryWithinBothLimits) {
    const QString ascii(200, QLatin1Char('r'));
    EXPECT_EQ(GatewayConnection::cutReason(ascii), ascii.left(120));
    EXPECT_EQ(GatewayConnection::cutReason(QStringLiteral("reconnecting")), QStringLiteral("reconnecting"));

    // Two-byte letters: 120 characters are 240 bytes, so 61 letters (122 bytes) remain.
    const QString accented(200, QChar(0x00e9));
    EXPECT_EQ(GatewayConnection::cutReason(accented), accented.left(61));

    // A surrogate pair is never split, by either limit.
    const QString pairs = QString(119, QLatin1Char('a')) + QString::fromUtf8("😀😀");
    EXPECT_EQ(GatewayConnection::cutReason(pairs), QString(119, QLatin1Char('a')));
    const QString emoji = QString::fromUtf8("😀").repeated(40);   // four bytes each
    const QString cut = GatewayConnection::cutReason(emoji);
    EXPECT_EQ(cut, QString::fromUtf8("😀").repeated(30));
    EXPECT_LE(cut.toUtf8().size(), 123);
}

}  // namespace
