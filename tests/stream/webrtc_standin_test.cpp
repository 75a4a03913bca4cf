#include "webrtc_fixture.h"

#include "phone_stamp.h"
#include "stream/stream_input.h"
#include "stream/video_renderer.h"

#include <QCoreApplication>
#include <QImage>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using namespace stream_test;

namespace {

// The test phone's stamp: the drawing time in milliseconds.
quint32 stampOf(const QImage& picture) {
    return readStamp([&](int x, int y) { return qGray(picture.pixel(x, y)); });
}

// Waits until the session shows pictures and has shown one more since `shown` began counting
// them; null if it does not.
QPointer<VideoRenderer> showingPictures(Attempt& a, int& shown) {
    if (!test::waitUntil([&] { return a.session.renderer() && a.session.renderer()->framesShown() > 0; }, 30s))
        return nullptr;
    QPointer<VideoRenderer> renderer = a.session.renderer();
    QObject::connect(renderer, &VideoRenderer::frameReady, renderer, [&shown] { ++shown; });
    return test::waitUntil([&] { return shown > 0; }) ? renderer : nullptr;
}

// Waits, without taking events on this thread, until a decoded picture waits for it.
bool pictureWaits(const VideoRenderer& renderer) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!renderer.pictureWaiting()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST_F(WebRtcOnStandin, VideoAndAudioArriveFromTheTestPhone) {
    Attempt& a = attempt();
    auto started = open(a);
    ASSERT_TRUE(test::waitUntil([&] { return started->done; }));
    ASSERT_FALSE(started->error) << failureOf(started->error).toStdString();

    const QStringList sent = offers();
    ASSERT_EQ(sent.size(), 1);
    for (const char* line : {"m=video ", "m=audio ", "m=application "}) EXPECT_TRUE(sent[0].contains(line)) << line;
    EXPECT_EQ(sent[0].count("a=recvonly"), 2);
    EXPECT_FALSE(sent[0].contains("a=sendrecv"));

    ASSERT_TRUE(test::waitUntil([&] { return a.videoReady > 0 && a.audioReady; }, 30s)) << log.lines().join('\n').toStdString();
    ASSERT_NE(a.session.renderer(), nullptr);
    EXPECT_EQ(a.session.renderer()->frame().size(), QSize(720, 1280));
    EXPECT_EQ(a.session.audioStreamIds(), QStringList{"phone"});
    EXPECT_EQ(a.session.videoStreamIds(), QStringList{"phone"});
    EXPECT_TRUE(a.session.hasAudio());
    EXPECT_TRUE(a.states.contains("connected"));

    // The sound stays off for its warm-up.
    EXPECT_FALSE(a.session.audioPlaying());
    clock.advance(WebRtcSession::audioWarmUp - 1ms);
    EXPECT_FALSE(a.session.audioPlaying());
    clock.advance(1ms);
    EXPECT_TRUE(a.session.audioPlaying());
    a.session.setAudioMuted(true);
    EXPECT_FALSE(a.session.audioPlaying());
}

TEST_F(WebRtcOnStandin, MutingDuringTheWarmUpKeepsTheSoundOff) {
    Attempt& a = attempt();
    auto started = open(a);
    ASSERT_TRUE(test::waitUntil([&] { return a.audioReady; }, 30s));
    a.session.setAudioMuted(true);
    clock.advance(WebRtcSession::audioWarmUp);
    EXPECT_FALSE(a.session.audioPlaying());
    a.session.setAudioMuted(false);
    EXPECT_TRUE(a.session.audioPlaying());
}

TEST_F(WebRtcOnStandin, TouchesReachThePhoneAsFractionsAndHalfStrokesAreWithheld) {
    Attempt& a = attempt();
    // Before the channel exists: refused, and its stroke withheld to its end.
    a.session.sendInput(StreamInput::touchDown({}, 0.1, 0.1, 1));
    auto started = open(a);
    ASSERT_TRUE(test::waitUntil([&] { return a.session.inputOpen(); }, 30s));
    a.session.sendInput(StreamInput::touchMove({}, 0.2, 0.2, 2));
    a.session.sendInput(StreamInput::touchUp({}, 0.2, 0.2, 3));
    a.session.sendInput(StreamInput::touchDown({}, 0.25, 0.75, 4));
    a.session.sendInput(StreamInput::touchUp({}, 0.25, 0.75, 5));
    ASSERT_TRUE(waitForInputs(2));
    const QStringList received = inputs();
    ASSERT_EQ(received.size(), 2);
    const QJsonObject down = QJsonDocument::fromJson(received[0].toUtf8()).object();
    EXPECT_EQ(down.value("type").toString(), "touch_down");
    EXPECT_DOUBLE_EQ(down.value("x").toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(down.value("y").toDouble(), 0.75);
    EXPECT_EQ(QJsonDocument::fromJson(received[1].toUtf8()).object().value("type").toString(), "touch_up");
}

TEST_F(WebRtcOnStandin, ABackedUpChannelDropsMovesButNotUps) {
    Attempt& a = attempt();
    auto started = open(a);
    ASSERT_TRUE(test::waitUntil([&] { return a.session.inputOpen(); }, 30s));
    a.session.sendInput(StreamInput::touchDown(1, 0.5, 0.5, 1));
    // The channel drains on GStreamer's threads, so fill it until a move finds it backed up.
    const QString bulk(60000, QLatin1Char('x'));
    int texts = 0;
    while (a.session.droppedMoves() == 0 && texts < 800) {
        for (int i = 0; i < 8; ++i, ++texts) a.session.sendInput(StreamInput::text(bulk));
        a.session.sendInput(StreamInput::touchMove(1, 0.6, 0.6, 2));
    }
    ASSERT_EQ(a.session.droppedMoves(), 1);
    const int moves = a.session.takeSentMoves();
    a.session.sendInput(StreamInput::touchUp(1, 0.6, 0.6, 3));
    ASSERT_TRUE(waitForInputs(texts + moves + 2));
    const QStringList received = inputs();
    ASSERT_EQ(received.size(), texts + moves + 2);
    EXPECT_TRUE(received.first().contains("touch_down"));
    EXPECT_TRUE(received.last().contains("touch_up"));
    EXPECT_EQ(received.filter("touch_move").size(), moves);
}

TEST_F(WebRtcOnStandin, APhoneWithoutVideoSendsDecodablePngFrames) {
    standin().control("gateway/phone", QJsonObject{{"media", "png"}});
    Attempt& a = attempt();
    auto started = open(a);
    ASSERT_TRUE(test::waitUntil([&] { return started->done; }));
    ASSERT_FALSE(started->error) << failureOf(started->error).toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return !a.frames.isEmpty(); }, 30s)) << log.lines().join('\n').toStdString();
    const QImage picture = QImage::fromData(a.frames.first(), "PNG");
    EXPECT_EQ(picture.size(), QSize(360, 640));
    EXPECT_EQ(a.videoReady, 0);
    EXPECT_EQ(a.session.framesReceived(), a.frames.size());
}

TEST_F(WebRtcOnStandin, NoPngFrameIsLostWhileTheFramesChannelIsAnnounced) {
    // The phone sends its first frame as the channel opens, the others 250 ms apart. The Qt
    // thread is busy from the connection's "connected" until they all arrived: the channel's
    // announcement and its messages wait behind that.
    standin().control("gateway/phone", QJsonObject{{"media", "png"}, {"frames", 3}});
    Attempt& a = attempt();
    bool busy = false;
    QObject::connect(&a.session, &WebRtcSession::connectionState, [&](const QString& state) {
        if (state != "connected" || std::exchange(busy, true)) return;
        std::this_thread::sleep_for(1500ms);
    });
    auto started = open(a);
    ASSERT_TRUE(test::waitUntil([&] { return a.frames.size() == 3; }, 30s)) << a.frames.size() << " frames";
    EXPECT_EQ(a.session.framesReceived(), 3);
    for (const QByteArray& png : a.frames) EXPECT_FALSE(QImage::fromData(png, "PNG").isNull());
}

TEST_F(WebRtcOnStandin, ABusyQtThreadIsHandedTheNewestPictureOnly) {
    Attempt& a = attempt();
    auto started = open(a);
    int shown = 0;
    QPointer<VideoRenderer> renderer = showingPictures(a, shown);
    ASSERT_FALSE(renderer.isNull());
    ASSERT_TRUE(test::run(a.session.readTiming()));   // the baseline of the counted figures
    const quint32 before = stampOf(renderer->frame());

    // The Qt thread is busy while the phone sends many pictures (30 a second).
    shown = 0;
    std::this_thread::sleep_for(1s);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shown, 1);
    // The pictures passed over are counted, and the statistics show them.
    const auto timing = test::run(a.session.readTiming());
    ASSERT_TRUE(timing);
    EXPECT_GT(timing->framesDropped(), 0);
    // The one shown is recent, not the first that waited (one frame interval, 33 ms, after the
    // last one shown). How far the decoder got in the busy second depends on the machine's load.
    EXPECT_GE(qint32(stampOf(renderer->frame()) - before), 200);
}

// Pictures are shown over the decoder's buffers: held on to, they keep their own pixels, and
// the decoder goes on without them.
TEST_F(WebRtcOnStandin, PicturesHeldOnToKeepTheirPixelsAndHoldNothingBack) {
    Attempt& a = attempt();
    auto started = open(a);
    int shown = 0;
    QPointer<VideoRenderer> renderer = showingPictures(a, shown);
    ASSERT_FALSE(renderer.isNull());
    struct Held {
        QImage picture;
        quint32 stamp;
    };
    QList<Held> held;
    const QMetaObject::Connection keeping = QObject::connect(
        renderer, &VideoRenderer::frameReady, renderer, [&held](const QImage& picture) { held.append({picture, stampOf(picture)}); });
    const auto stopKeeping = qScopeGuard([&] { QObject::disconnect(keeping); });
    // Far more than any pool of a few buffers would hand out.
    constexpr int kept = 60;
    ASSERT_TRUE(test::waitUntil([&] { return held.size() >= kept; }, 30s)) << held.size() << " pictures shown";
    for (const Held& one : std::as_const(held)) EXPECT_EQ(stampOf(one.picture), one.stamp);
    EXPECT_GT(qint32(held.last().stamp - held.first().stamp), 0);
}

// The box's size reaches the streaming thread, which hands each picture over scaled to fit it
// as well as whole; an enlargement, or no size, is left to the paint.
TEST_F(WebRtcOnStandin, PicturesComeScaledToTheSizeAskedFor) {
    Attempt& a = attempt();
    auto started = open(a);
    int shown = 0;
    QPointer<VideoRenderer> renderer = showingPictures(a, shown);
    ASSERT_FALSE(renderer.isNull());
    const auto nextPicture = [&] {
        const int before = shown;
        return test::waitUntil([&] { return shown > before + 1; }, 30s);
    };
    struct Case {
        QSize asked;
        QSize fitted;   // 0 x 0: none made (a null picture)
    };
    const Case cases[] = {
        {{360, 640}, {360, 640}},
        {{400, 900}, {400, 711}},    // a box of another shape: fitted whole
        {{1440, 2560}, {0, 0}},      // larger than the picture
        {{}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked.width() << "x" << c.asked.height());
        renderer->scaleFor(c.asked);
        ASSERT_TRUE(nextPicture());
        EXPECT_EQ(renderer->frame().size(), QSize(720, 1280));
        EXPECT_EQ(renderer->fittedFrame().size(), c.fitted);
    }
    // The same picture at half its size: the stamp's blocks are half as wide.
    renderer->scaleFor({360, 640});
    ASSERT_TRUE(nextPicture());
    const QImage fitted = renderer->fittedFrame();
    const quint32 halved = readStamp([&](int x, int y) { return qGray(fitted.pixel(x / 2, y / 2)); });
    EXPECT_EQ(halved, stampOf(renderer->frame()));
}

TEST_F(WebRtcOnStandin, NoPictureIsShownAfterDispose) {
    Attempt& a = attempt();
    auto started = open(a);
    int shown = 0;
    QPointer<VideoRenderer> renderer = showingPictures(a, shown);
    ASSERT_FALSE(renderer.isNull());

    // A picture waits for the Qt thread when the session is disposed (its delivery is posted);
    // the connection lives on until its retirement, and the phone keeps sending. The Qt thread
    // takes no events until then, so the picture stays waiting.
    ASSERT_TRUE(pictureWaits(*renderer));
    shown = 0;
    test::run(a.session.dispose());
    const QImage last = renderer->frame();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(renderer->frame(), last);
    EXPECT_EQ(environment.retiring(), 1);
}

TEST_F(WebRtcOnStandin, ASecondVideoStreamLeavesTheShownRendererAlone) {
    // The phone's video goes on under a new SSRC: a second video pad on the same line.
    standin().control("gateway/phone", QJsonObject{{"switchSsrc", true}});
    Attempt& a = attempt();
    QList<QPointer<VideoRenderer>> announced;
    QObject::connect(&a.session, &WebRtcSession::videoTrackReady, [&](const QPointer<VideoRenderer>& renderer) {
        if (!announced.contains(renderer)) announced.append(renderer);
    });
    auto started = open(a);
    ASSERT_TRUE(test::waitUntil([&] { return a.session.renderer() != nullptr; }, 30s));
    const QPointer<VideoRenderer> first = a.session.renderer();
    ASSERT_TRUE(test::waitUntil([&] { return a.session.ignoredVideoTracks() == 1; }, 30s)) << log.lines().join('\n').toStdString();
    EXPECT_EQ(a.session.renderer(), first);
    EXPECT_LE(announced.size(), 1);
    EXPECT_EQ(a.session.videoStreamIds(), QStringList{"phone"});
}

// The owner disposes a session before its gateway link; with the order reversed, the session
// must not reach into the gone link (run under the sanitizer build).
enum class LinkGoes { whileTheConnectionIsMade, onceShowing };

struct LinkGoneCase {
    const char* name;
    LinkGoes when;
    bool disposeSession;   // else the session is only destroyed
};
void PrintTo(const LinkGoneCase& c, std::ostream* out) { *out << c.name; }

class WebRtcLinkGoneFirst : public WebRtcOnStandin, public ::testing::WithParamInterface<LinkGoneCase> {};

TEST_P(WebRtcLinkGoneFirst, TheSessionLeavesTheGoneLinkAlone) {
    const LinkGoneCase c = GetParam();
    auto connection = std::make_unique<GatewayConnection>();
    auto session = std::make_unique<WebRtcSession>(environment, *connection, false, clock);
    const ApiStreamSession stream = streamSession();
    auto started = start(session->start(stream));
    if (c.when == LinkGoes::onceShowing) {
        test::run(connection->dial(stream));
        ASSERT_TRUE(test::waitUntil([&] { return session->renderer() && session->renderer()->framesShown() > 0; }, 30s));
    }
    test::run(connection->dispose());
    connection.reset();
    if (c.when == LinkGoes::whileTheConnectionIsMade) {
        ASSERT_TRUE(test::waitUntil([&] { return started->done; }, 30s));
        EXPECT_EQ(failureOf(started->error), "gateway disposed");
    }
    // Events of the peer connection still arrive; the link is gone under them.
    test::drainEvents();
    if (c.disposeSession) test::run(session->dispose());
    session.reset();
    test::drainEvents();
}

INSTANTIATE_TEST_SUITE_P(
    WebRtc, WebRtcLinkGoneFirst,
    ::testing::Values(LinkGoneCase{"whileTheConnectionIsMade", LinkGoes::whileTheConnectionIsMade, true},
                      LinkGoneCase{"onceShowingThenDisposed", LinkGoes::onceShowing, true},
                      LinkGoneCase{"onceShowingThenDestroyed", LinkGoes::onceShowing, false}),
    [](const ::testing::TestParamInfo<LinkGoneCase>& info) { return std::string(info.param.name); });

TEST_F(WebRtcOnStandin, DisposingWhileTheConnectionIsMadeFailsTheStart) {
    Attempt& a = attempt();
    auto started = start(a.session.start(streamSession()));
    test::run(a.session.dispose());
    ASSERT_TRUE(test::waitUntil([&] { return started->done; }));
    EXPECT_EQ(failureOf(started->error), "webrtc session disposed while starting");
}

TEST_F(WebRtcOnStandin, AnOfferWithoutAnswerFailsAfterFifteenSeconds) {
    Attempt& a = attempt();
    auto started = open(a, false);   // never dialled: the offer waits in the gateway's queue
    ASSERT_TRUE(offerSent(a));
    clock.advance(WebRtcSession::answerLimit - 1ms);
    EXPECT_FALSE(started->done);
    clock.advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return started->done; }));
    EXPECT_EQ(failureOf(started->error), "gateway did not answer the offer within 15s");
}

// ---- a phone with a browser-stack sender ---------------------------------------------------

// Media sections of an SDP, each from its m-line.
QList<QStringList> sectionsOf(const QString& sdp) {
    QList<QStringList> sections;
    for (const QString& line : WebRtcSession::sdpLines(sdp)) {
        if (line.startsWith("m=")) sections.append(QStringList{line});
        else if (!sections.isEmpty()) sections.last().append(line);
    }
    return sections;
}

TEST_F(WebRtcOnStandin, TransportWideFeedbackReachesThePhone) {
    standin().control("gateway/phone", QJsonObject{{"transportCc", true}});
    Attempt& a = attempt();
    auto started = open(a);
    ASSERT_TRUE(test::waitUntil([&] { return a.videoReady > 0; }, 30s)) << log.lines().join('\n').toStdString();

    // Every line that offers transport-cc feedback offers its header extension with it.
    const QStringList sent = offers();
    ASSERT_EQ(sent.size(), 1);
    int offering = 0;
    for (const QStringList& section : sectionsOf(sent[0])) {
        if (section.filter(QRegularExpression("^a=rtcp-fb:\\S+ transport-cc$")).isEmpty()) continue;
        ++offering;
        EXPECT_EQ(section.filter(QRegularExpression("^a=extmap:\\d+ http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01$")).size(), 1)
            << section.join('\n').toStdString();
    }
    EXPECT_EQ(offering, 2);   // video and audio

    // The phone numbers its packets for the extension, and the viewer's side reports them.
    const auto transportFeedback = [&] {
        const QJsonArray phones = standin().control("gateway/feedback", std::nullopt).value("phones").toArray();
        return phones.size() == 1 ? phones[0].toObject().value("transportCc").toInt() : -1;
    };
    EXPECT_TRUE(test::waitUntil([&] { return transportFeedback() > 0; }, 10s)) << transportFeedback();
}

enum class Sound { off, inactive, late };

struct SoundCase {
    const char* name;
    Sound sound;
};
void PrintTo(const SoundCase& c, std::ostream* out) { *out << c.name; }

class WebRtcWithoutSound : public WebRtcOnStandin, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(WebRtcWithoutSound, PicturesShowWithoutWaitingForSound) {
    const SoundCase c = GetParam();
    standin().control("gateway/phone", QJsonObject{{"audio", c.name}});
    Attempt& a = attempt();
    bool soundAtFirstPicture = true;
    QObject::connect(&a.session, &WebRtcSession::videoTrackReady, [&] {
        if (a.videoReady == 1) soundAtFirstPicture = a.session.hasAudio();
    });
    auto started = open(a);
    int shown = 0;
    ASSERT_NE(showingPictures(a, shown), nullptr) << log.lines().join('\n').toStdString();
    EXPECT_EQ(a.session.renderer()->frame().size(), QSize(720, 1280));
    // The phone holds late sound back for 2 s after its first picture packet; the picture came
    // before it.
    EXPECT_FALSE(soundAtFirstPicture);
    if (c.sound == Sound::late) {
        EXPECT_TRUE(test::waitUntil([&] { return a.audioReady; }, 30s));
        const int before = shown;
        EXPECT_TRUE(test::waitUntil([&] { return shown > before; }));
    } else {
        // Sound would flow beside the pictures: after a second's worth of them the statistics
        // count video packets and no audio packet, and no audio track came.
        const int before = shown;
        ASSERT_TRUE(test::waitUntil([&] { return shown >= before + 30; }, 30s));
        double videoPackets = 0;
        double audioPackets = 0;
        for (const QJsonObject& report : test::run(a.session.statsReports())) {
            if (report.value("type") != "inbound-rtp") continue;
            (report.value("kind") == "video" ? videoPackets : audioPackets) += report.value("packetsReceived").toDouble();
        }
        EXPECT_GT(videoPackets, 0);
        EXPECT_EQ(audioPackets, 0);
        EXPECT_FALSE(a.session.hasAudio());
    }
}

INSTANTIATE_TEST_SUITE_P(WebRtc, WebRtcWithoutSound,
                         ::testing::Values(SoundCase{"off", Sound::off}, SoundCase{"inactive", Sound::inactive},
                                           SoundCase{"late", Sound::late}),
                         [](const ::testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

TEST_F(WebRtcOnStandin, TracksWithoutAStreamAreShownAndPlayed) {
    standin().control("gateway/phone", QJsonObject{{"streamless", true}});
    Attempt& a = attempt();
    auto started = open(a);
    int shown = 0;
    ASSERT_NE(showingPictures(a, shown), nullptr) << log.lines().join('\n').toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return a.audioReady; }, 30s));
    EXPECT_TRUE(a.session.videoStreamIds().isEmpty());
    EXPECT_TRUE(a.session.audioStreamIds().isEmpty());
    clock.advance(WebRtcSession::audioWarmUp);
    EXPECT_TRUE(a.session.audioPlaying());
}

}  // namespace
