#include "webrtc_fixture.h"

#include "stream/camera_request.h"
#include "stream/media_capture.h"

#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;
using namespace stream_test;

namespace {

QString captureFailure(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Holds the capture's source factory, on its pool thread, until the test lets it go.
struct Latch {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    void pass() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.wait(lock, [this] { return open; });
    }
    bool reached() {
        std::lock_guard lock(mutex);
        return entered;
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// Test patterns in place of the computer's devices; a source list or a failure can be scripted.
struct Patterns {
    std::shared_ptr<std::atomic<int>> opens = std::make_shared<std::atomic<int>>(0);
    std::optional<QList<MediaCapture::Source>> sources;
    std::optional<QString> failure;
    std::shared_ptr<Latch> latch;

    MediaCapture::SourceFactory factory() const {
        return [opens = opens, sources = sources, failure = failure, latch = latch](const CaptureConstraints& c) {
            if (latch) latch->pass();
            ++*opens;
            if (failure) throw CaptureError(failure->toStdString());
            if (sources) return *sources;
            if (c.video) return QList<MediaCapture::Source>{{"video", "videotestsrc is-live=true pattern=smpte"}};
            return QList<MediaCapture::Source>{{"audio", "audiotestsrc is-live=true wave=sine volume=0.2"}};
        };
    }
};

CameraRequest cameraFacing(CameraFacing facing) {
    CameraRequest request;
    request.active = true;
    request.facing = facing;
    request.width = 320;
    request.height = 240;
    request.fps = 15;
    return request;
}

class CaptureOnStandin : public WebRtcOnStandin {
protected:
    // A negotiated session whose captures come from `patterns`.
    Attempt& negotiated(const Patterns& patterns) {
        environment.setCaptureSources(patterns.factory());
        Attempt& a = attempt();
        auto started = open(a);
        EXPECT_TRUE(test::waitUntil([&] { return started->done; }, 30s));
        EXPECT_FALSE(started->error) << captureFailure(started->error).toStdString();
        return a;
    }
    int arrived(const char* kind) {
        return standin().control("gateway/inputs", std::nullopt).value("arrived").toObject().value(kind).toInt();
    }
    void holdRenegotiations(bool hold) { standin().control("gateway/phone", QJsonObject{{"holdRenegotiations", hold}}); }
    void TearDown() override {
        WebRtcOnStandin::TearDown();
        EXPECT_TRUE(test::waitUntil([] { return MediaTrack::running() == 0; }));
    }
};

TEST_F(CaptureOnStandin, TheMicrophoneReachesThePhoneOnItsAudioLine) {
    Patterns patterns;
    Attempt& a = negotiated(patterns);
    auto live = start(a.session.startMic());
    ASSERT_TRUE(test::waitUntil([&] { return live->done; }, 30s)) << log.lines().join('\n').toStdString();
    ASSERT_FALSE(live->error) << captureFailure(live->error).toStdString();
    EXPECT_TRUE(*live->value);
    EXPECT_TRUE(a.session.micLive());

    // The phone's sound keeps its receive-only line; the microphone has a send-only one.
    const QStringList sent = offers();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].count("m=audio "), 2);
    EXPECT_EQ(sent[1].count("m=video "), 1);
    EXPECT_EQ(sent[1].count("a=recvonly"), 2);
    EXPECT_EQ(sent[1].count("a=sendonly"), 1);
    EXPECT_TRUE(test::waitUntil([&] { return arrived("audio") > 0; }, 30s));

    // Already live: nothing more is captured.
    auto again = start(a.session.startMic());
    ASSERT_TRUE(again->done);
    EXPECT_TRUE(*again->value);
    EXPECT_EQ(*patterns.opens, 1);

    test::run(a.session.stopMic());
    EXPECT_FALSE(a.session.micLive());
    EXPECT_TRUE(test::waitUntil([] { return MediaTrack::running() == 0; }));
}

TEST_F(CaptureOnStandin, AStopWhileTheMicrophoneOpensReleasesIt) {
    Patterns patterns;
    patterns.latch = std::make_shared<Latch>();
    Attempt& a = negotiated(patterns);
    auto live = start(a.session.startMic());
    ASSERT_TRUE(test::waitUntil([&] { return patterns.latch->reached(); }, 30s));
    ASSERT_FALSE(live->done);
    test::run(a.session.stopMic());
    patterns.latch->release();
    ASSERT_TRUE(test::waitUntil([&] { return live->done; }, 30s));
    ASSERT_FALSE(live->error) << captureFailure(live->error).toStdString();
    EXPECT_FALSE(*live->value);
    EXPECT_FALSE(a.session.micLive());
    EXPECT_TRUE(test::waitUntil([] { return MediaTrack::running() == 0; }));
    EXPECT_EQ(offers().size(), 1);
}

TEST_F(CaptureOnStandin, AStopDuringTheFirstRenegotiationEmptiesTheNewSender) {
    Patterns patterns;
    Attempt& a = negotiated(patterns);
    holdRenegotiations(true);
    auto live = start(a.session.startMic());
    ASSERT_TRUE(test::waitUntil([&] { return offers().size() == 2; }, 30s));
    test::run(a.session.stopMic());
    holdRenegotiations(false);
    ASSERT_TRUE(test::waitUntil([&] { return live->done; }, 30s));
    ASSERT_FALSE(live->error) << captureFailure(live->error).toStdString();
    EXPECT_FALSE(*live->value);
    EXPECT_FALSE(a.session.micLive());
    EXPECT_TRUE(test::waitUntil([] { return MediaTrack::running() == 0; }));
    // The line is negotiated now, and carries nothing new: a sample or two captured before the
    // stop may drain out, but nothing while a camera opened after it streams to the phone.
    auto camera = start(a.session.startCamera(cameraFacing(CameraFacing::back)));
    ASSERT_TRUE(test::waitUntil([&] { return camera->done; }, 30s));
    ASSERT_FALSE(camera->error) << captureFailure(camera->error).toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return arrived("video") > 0; }, 30s));
    const int drained = arrived("audio");
    EXPECT_LE(drained, 5);
    const int video = arrived("video");
    ASSERT_TRUE(test::waitUntil([&] { return arrived("video") > video + 10; }, 30s));
    EXPECT_EQ(arrived("audio"), drained);
}

TEST_F(CaptureOnStandin, AMicrophoneStoppedWhileItsStepQueuesOffersNothing) {
    Patterns patterns;
    Attempt& a = negotiated(patterns);
    holdRenegotiations(true);
    auto camera = start(a.session.startCamera(cameraFacing(CameraFacing::back)));
    ASSERT_TRUE(test::waitUntil([&] { return offers().size() == 2; }, 30s));
    auto mic = start(a.session.startMic());
    // Captured; its step waits behind the camera's.
    ASSERT_TRUE(test::waitUntil([&] { return a.session.micLive(); }, 30s));
    test::run(a.session.stopMic());
    holdRenegotiations(false);
    // No clock is advanced: the microphone's step must not wait for any limit.
    ASSERT_TRUE(test::waitUntil([&] { return mic->done && camera->done; }, 30s));
    ASSERT_FALSE(mic->error) << captureFailure(mic->error).toStdString();
    ASSERT_FALSE(camera->error) << captureFailure(camera->error).toStdString();
    EXPECT_FALSE(*mic->value);
    EXPECT_TRUE(*camera->value);
    EXPECT_TRUE(a.session.cameraLive());
    EXPECT_FALSE(a.session.micLive());
    EXPECT_EQ(offers().size(), 2);
    EXPECT_TRUE(test::waitUntil([&] { return arrived("video") > 0; }, 30s));
}

TEST_F(CaptureOnStandin, ASecondMicrophoneStartAwaitsTheOpenBeingSent) {
    Patterns patterns;
    Attempt& a = negotiated(patterns);
    holdRenegotiations(true);
    auto first = start(a.session.startMic());
    ASSERT_TRUE(test::waitUntil([&] { return offers().size() == 2; }, 30s));
    auto second = start(a.session.startMic());
    EXPECT_FALSE(second->done);
    holdRenegotiations(false);
    ASSERT_TRUE(test::waitUntil([&] { return first->done && second->done; }, 30s));
    ASSERT_FALSE(second->error) << captureFailure(second->error).toStdString();
    EXPECT_TRUE(*first->value);
    EXPECT_TRUE(*second->value);
    EXPECT_EQ(*patterns.opens, 1);
}

TEST_F(CaptureOnStandin, TheSessionsEndDuringAStepIsNoFailure) {
    Patterns patterns;
    Attempt& a = negotiated(patterns);
    holdRenegotiations(true);
    auto live = start(a.session.startMic());
    ASSERT_TRUE(test::waitUntil([&] { return offers().size() == 2; }, 30s));
    test::run(a.session.dispose());
    clock.advance(WebRtcSession::answerLimit);
    ASSERT_TRUE(test::waitUntil([&] { return live->done; }, 30s));
    ASSERT_FALSE(live->error) << captureFailure(live->error).toStdString();
    EXPECT_FALSE(*live->value);
    holdRenegotiations(false);
}

TEST_F(CaptureOnStandin, AnUnansweredRenegotiationFailsAfterItsLimitAndKeepsNothing) {
    Patterns patterns;
    Attempt& a = negotiated(patterns);
    holdRenegotiations(true);
    auto live = start(a.session.startMic());
    ASSERT_TRUE(test::waitUntil([&] { return offers().size() == 2; }, 30s));
    clock.advance(WebRtcSession::answerLimit - 1ms);
    EXPECT_FALSE(live->done);
    clock.advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return live->done; }));
    EXPECT_EQ(captureFailure(live->error), "gateway did not answer the audio offer within 15s");
    // Not held, not running: the next start opens the microphone again.
    EXPECT_FALSE(a.session.micLive());
    EXPECT_TRUE(test::waitUntil([] { return MediaTrack::running() == 0; }));

    holdRenegotiations(false);
    auto next = start(a.session.startMic());
    ASSERT_TRUE(test::waitUntil([&] { return next->done; }, 30s));
    ASSERT_FALSE(next->error) << captureFailure(next->error).toStdString();
    EXPECT_TRUE(*next->value);
    EXPECT_EQ(*patterns.opens, 2);
    EXPECT_TRUE(test::waitUntil([&] { return arrived("audio") > 0; }, 30s));
}

TEST_F(CaptureOnStandin, FailuresOfTheCapturePassUnchanged) {
    struct Case {
        const char* name;
        Patterns patterns;
        const char* failure;
    };
    Patterns videoOnly;
    videoOnly.sources = QList<MediaCapture::Source>{{"video", "videotestsrc is-live=true"}};
    Patterns refused;
    refused.failure = "NotAllowedError: access to the microphone was refused";
    Patterns broken;
    broken.sources = QList<MediaCapture::Source>{{"audio", "nosuchsource-element"}};
    const Case cases[] = {
        {"without an audio track", videoOnly, "no microphone track"},
        {"refused", refused, "NotAllowedError: access to the microphone was refused"},
        {"a source that cannot be built", broken, "NotReadableError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attempt& a = negotiated(c.patterns);
        auto live = start(a.session.startMic());
        ASSERT_TRUE(test::waitUntil([&] { return live->done; }, 30s));
        EXPECT_TRUE(captureFailure(live->error).startsWith(c.failure)) << captureFailure(live->error).toStdString();
        EXPECT_FALSE(a.session.micLive());
        EXPECT_TRUE(test::waitUntil([] { return MediaTrack::running() == 0; }));
    }
    EXPECT_EQ(offers().size(), 3);   // the three sessions' own; no renegotiation
}

TEST_F(CaptureOnStandin, AfterDisposeThereIsNoConnection) {
    Patterns patterns;
    Attempt& a = negotiated(patterns);
    test::run(a.session.dispose());
    auto live = start(a.session.startMic());
    ASSERT_TRUE(test::waitUntil([&] { return live->done; }));
    EXPECT_EQ(captureFailure(live->error), "no connection");
    EXPECT_EQ(*patterns.opens, 0);
}

TEST_F(CaptureOnStandin, TheNewerOfTwoCameraOpensGoesLive) {
    Patterns patterns;
    Attempt& a = negotiated(patterns);
    auto first = start(a.session.startCamera(cameraFacing(CameraFacing::back)));
    auto second = start(a.session.startCamera(cameraFacing(CameraFacing::front)));
    ASSERT_TRUE(test::waitUntil([&] { return first->done && second->done; }, 30s));
    ASSERT_FALSE(first->error) << captureFailure(first->error).toStdString();
    ASSERT_FALSE(second->error) << captureFailure(second->error).toStdString();
    EXPECT_FALSE(*first->value);
    EXPECT_TRUE(*second->value);
    EXPECT_TRUE(a.session.cameraLive());
    // The back camera's capture was released: one track runs, the front one's.
    EXPECT_TRUE(test::waitUntil([] { return MediaTrack::running() == 1; }));
    EXPECT_TRUE(test::waitUntil([&] { return arrived("video") > 0; }, 30s));
}

TEST_F(CaptureOnStandin, ALiveCameraSwitchesOnItsSenderWithoutAnOffer) {
    Patterns patterns;
    Attempt& a = negotiated(patterns);
    auto first = start(a.session.startCamera(cameraFacing(CameraFacing::back)));
    ASSERT_TRUE(test::waitUntil([&] { return first->done; }, 30s));
    ASSERT_FALSE(first->error) << captureFailure(first->error).toStdString();
    ASSERT_TRUE(*first->value);
    ASSERT_TRUE(test::waitUntil([&] { return arrived("video") > 0; }, 30s));
    ASSERT_EQ(offers().size(), 2);

    auto second = start(a.session.startCamera(cameraFacing(CameraFacing::front)));
    ASSERT_TRUE(test::waitUntil([&] { return second->done; }, 30s));
    ASSERT_FALSE(second->error) << captureFailure(second->error).toStdString();
    EXPECT_TRUE(*second->value);
    EXPECT_EQ(offers().size(), 2);
    EXPECT_TRUE(test::waitUntil([] { return MediaTrack::running() == 1; }));   // the first camera stream was let go
    const int before = arrived("video");
    EXPECT_TRUE(test::waitUntil([&] { return arrived("video") > before; }, 30s));

    test::run(a.session.dispose());
    EXPECT_FALSE(a.session.cameraLive());
    EXPECT_TRUE(test::waitUntil([] { return MediaTrack::running() == 0; }));
}

TEST(CaptureWording, DeviceFailuresAreWordedAsTheWebWordsThem) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    struct Case {
        int domain;
        int code;
        const char* message;
        const char* debug;
        const char* expected;
    };
    const int resource = int(GST_RESOURCE_ERROR);
    const int core = int(GST_CORE_ERROR);
    const Case cases[] = {
        {resource, GST_RESOURCE_ERROR_NOT_AUTHORIZED, "Not authorized", "", "NotAllowedError: access to the camera was refused"},
        {resource, GST_RESOURCE_ERROR_OPEN_READ_WRITE, "Could not open device", "system error: Permission denied",
         "NotAllowedError: access to the camera was refused"},
        {resource, GST_RESOURCE_ERROR_OPEN_READ, "Failed to activate", "hr: 0x80070005", "NotAllowedError: access to the camera was refused"},
        {resource, GST_RESOURCE_ERROR_NOT_FOUND, "Cannot identify device", "", "NotFoundError: no camera found"},
        {resource, GST_RESOURCE_ERROR_BUSY, "Device is busy", "", "NotReadableError: the camera is in use by another program"},
        {core, GST_CORE_ERROR_FAILED, "Internal error", "", "NotReadableError: the camera could not start (Internal error)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(MediaCapture::worded("camera", c.domain, c.code, c.message, c.debug), c.expected);
    }
}

}  // namespace
