// The app log's account of how a stream came up: these lines are what support reads from a
// user's log, so each is asserted as written. Tests elsewhere wait on the session's state.
#include "webrtc_fixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

using namespace std::chrono_literals;
using namespace stream_test;

namespace {

enum class Until { picture, pictureAndSound, pngFrame };

struct LogCase {
    const char* name;
    QJsonObject phone;          // the stand-in's test phone for this stream
    Until until;
    bool muteDuringWarmUp;      // else muted once the sound is live
    QStringList lines;          // each found whole, or as the start of a line ending in "("
    QStringList absent;         // no line starts with these
};
void PrintTo(const LogCase& c, std::ostream* out) { *out << c.name; }

class WebRtcLogLines : public WebRtcOnStandin, public ::testing::WithParamInterface<LogCase> {};

TEST_P(WebRtcLogLines, TellHowTheStreamCameUp) {
    const LogCase& c = GetParam();
    if (!c.phone.isEmpty()) standin().control("gateway/phone", c.phone);
    Attempt& a = attempt();
    auto started = open(a);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            switch (c.until) {
            case Until::picture: return a.videoReady > 0 && started->done;
            case Until::pictureAndSound: return a.videoReady > 0 && a.audioReady && started->done;
            case Until::pngFrame: return !a.frames.isEmpty() && started->done;
            }
            return false;
        },
        30s))
        << log.lines().join('\n').toStdString();
    if (c.until == Until::pictureAndSound) {
        if (c.muteDuringWarmUp) a.session.setAudioMuted(true);
        clock.advance(WebRtcSession::audioWarmUp);
        if (!c.muteDuringWarmUp) a.session.setAudioMuted(true);
    }

    const QStringList lines = log.lines();
    for (const QString& expected : c.lines) {
        const bool found = expected.endsWith('(') ? !lines.filter(QRegularExpression('^' + QRegularExpression::escape(expected))).isEmpty()
                                                  : lines.contains(expected);
        EXPECT_TRUE(found) << expected.toStdString() << "\n" << lines.join('\n').toStdString();
    }
    for (const QString& prefix : c.absent) {
        EXPECT_TRUE(lines.filter(QRegularExpression('^' + QRegularExpression::escape(prefix))).isEmpty()) << prefix.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    WebRtc, WebRtcLogLines,
    ::testing::Values(
        LogCase{"videoAndSound",
                {},
                Until::pictureAndSound,
                false,
                {"webrtc: video is rendering (via first frame)", "webrtc: answer applied (videoTrack)",
                 "webrtc: audio in the answer: yes", "webrtc: audio streams phone, video streams phone: grouped as phone",
                 "webrtc: audio live", "webrtc: audio muted"},
                {}},
        LogCase{"mutedDuringWarmUp", {}, Until::pictureAndSound, true, {"webrtc: audio live (muted)"}, {}},
        LogCase{"pngFrames",
                {{"media", "png"}},
                Until::pngFrame,
                false,
                {"webrtc: first frame (", "webrtc: answer applied (pngFrames)"},
                {"webrtc: video is rendering"}},
        LogCase{"transportCc",
                {{"transportCc", true}},
                Until::picture,
                false,
                {"webrtc: congestion feedback offered transport-cc+fir+nack",
                 "webrtc: answer congestion feedback transport-cc+fir, playout-delay NO"},
                {}},
        LogCase{"inactiveSound", {{"audio", "inactive"}}, Until::picture, false, {"webrtc: audio in the answer: no"}, {}},
        LogCase{"streamless",
                {{"streamless", true}},
                Until::pictureAndSound,
                false,
                {"webrtc: video track came without a stream", "webrtc: audio track came without a stream"},
                {"webrtc: audio streams"}}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

// Sound decoded is told once per connection, whether or not a device plays it (the test phone
// sends a tone; a machine without sound plays none of it).
TEST_F(WebRtcOnStandin, TheFirstDecodedSoundIsToldOnce) {
    Attempt& a = attempt();
    auto started = open(a);
    const QString told = QStringLiteral("webrtc: first sound decoded");
    ASSERT_TRUE(test::waitUntil([&] { return log.contains(told); }, 30s)) << log.lines().join('\n').toStdString();
    // More sound is decoded meanwhile, and more pictures shown.
    ASSERT_TRUE(test::waitUntil([&] { return a.videoReady > 0 && started->done; }, 30s));
    test::drainEvents();
    EXPECT_EQ(log.lines().filter(told).size(), 1) << log.lines().join('\n').toStdString();
}

QList<QJsonObject> serverList(const char* url) { return {QJsonObject{{"urls", QJsonArray{QString::fromLatin1(url)}}}}; }

// webrtcbin cannot replace its servers: the failure line is all there is to see of it.
// ---- changing the servers of a live connection ---------------------------------------------

enum class ServersArrive { beforeStart, whileTheConnectionIsMade, afterTheOffer, sameAsInUse };

struct ServersCase {
    const char* name;
    ServersArrive when;
    bool reconfigures;   // webrtcbin cannot, so this is the failure line
};
void PrintTo(const ServersCase& c, std::ostream* out) { *out << c.name; }

class WebRtcIceServers : public WebRtcOnStandin, public ::testing::WithParamInterface<ServersCase> {};

TEST_P(WebRtcIceServers, OnlyALiveConnectionWithOtherServersIsReconfigured) {
    const ServersCase c = GetParam();
    Attempt& a = attempt();
    const ApiStreamSession session = streamSession();
    ASSERT_FALSE(session.iceServers().isEmpty());
    const QList<QJsonObject> other = serverList("stun:127.0.0.1:3479");

    if (c.when == ServersArrive::beforeStart) test::run(a.session.updateIceServers(other));
    auto started = start(a.session.start(session));
    if (c.when == ServersArrive::whileTheConnectionIsMade) test::run(a.session.updateIceServers(other));
    ASSERT_TRUE(offerSent(a));
    if (c.when == ServersArrive::afterTheOffer) test::run(a.session.updateIceServers(other));
    if (c.when == ServersArrive::sameAsInUse) test::run(a.session.updateIceServers(session.iceServers()));
    test::drainEvents();

    const QStringList failures = log.lines().filter("webrtc: could not reconfigure ICE servers (");
    EXPECT_EQ(failures.size(), c.reconfigures ? 1 : 0) << log.lines().join('\n').toStdString();
    for (const QString& line : failures) {
        EXPECT_TRUE(line.startsWith("webrtc: could not reconfigure ICE servers (") && line.endsWith(")")) << line.toStdString();
    }
    EXPECT_FALSE(log.contains("webrtc: ICE servers changed since the last session; reconfigured"));
    // The failure is not passed on: the offer still waits for its answer.
    EXPECT_FALSE(started->done);
    EXPECT_EQ(environment.seededIceServers(), c.when == ServersArrive::sameAsInUse ? session.iceServers() : other);
}

INSTANTIATE_TEST_SUITE_P(When, WebRtcIceServers,
                         ::testing::Values(ServersCase{"beforeStart", ServersArrive::beforeStart, false},
                                           ServersCase{"whileTheConnectionIsMade", ServersArrive::whileTheConnectionIsMade, true},
                                           ServersCase{"afterTheOffer", ServersArrive::afterTheOffer, true},
                                           ServersCase{"sameAsInUse", ServersArrive::sameAsInUse, false}),
                         [](const ::testing::TestParamInfo<ServersCase>& info) { return std::string(info.param.name); });

}  // namespace
