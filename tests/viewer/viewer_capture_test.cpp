#include "viewer_test_fixture.h"

#include "stream/media_capture.h"
#include "viewer/viewer_overlays.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/styled_text.h"
#include "widgets/primary_button.h"
#include "widgets/toast.h"

#include <QAccessible>
#include <QHash>
#include <QJsonArray>
#include <QSet>

using namespace std::chrono_literals;

namespace {

// The computer's devices as test patterns, or a scripted failure of every capture.
MediaCapture::SourceFactory patternSources(std::optional<QString> failure = std::nullopt) {
    // The failure is captured by value, so the factory still has it when a capture opens long
    // after this function returned. With a failure set, camera and microphone requests both throw.
    return [failure](const CaptureConstraints& c) {
        if (failure) throw CaptureError(failure->toStdString());
        // is-live makes the GStreamer test source produce in real time, as a device does, rather
        // than as fast as it can.
        if (c.video) return QList<MediaCapture::Source>{{"video", "videotestsrc is-live=true"}};
        return QList<MediaCapture::Source>{{"audio", "audiotestsrc is-live=true wave=sine volume=0.2"}};
    };
}

class ViewerCaptureTest : public ViewerScreenTest {
protected:
    // The factory goes in before sign-in and streaming, so no capture in these tests can start on
    // the computer's own devices.
    void streamingWith(MediaCapture::SourceFactory sources) {
        state.webRtc().setCaptureSources(std::move(sources));
        signIn();
        openOnPage();
        streaming();
    }
    // Checked after the base class has taken the viewer down: a track still running then has
    // outlived its viewer. The wait allows for tracks that stop a moment later.
    void TearDown() override {
        ViewerScreenTest::TearDown();
        EXPECT_TRUE(test::waitUntil([] { return MediaTrack::running() == 0; }));
    }
    void phoneSends(const char* type, const QJsonObject& payload = {}) {
        standin().control("gateway/send", QJsonObject{{"message", QJsonObject{{"type", type}, {"payload", payload}}}});
    }
    // The "camera_state" or "mic_state" payloads the viewer sent, oldest first.
    QList<QJsonObject> states(const char* type) {
        // Reads the gateway's whole record each time, so the list covers everything since the test
        // began.
        QList<QJsonObject> found;
        for (const QJsonValue& message : standin().control("gateway/inputs", std::nullopt).value("messages").toArray()) {
            if (message.toObject().value("type").toString() == QLatin1String(type)) found.append(message.toObject().value("payload").toObject());
        }
        return found;
    }
    bool statesReach(const char* type, int count) {
        // At least count, not exactly: a test that must rule out an extra message also compares
        // the size or the full list.
        return test::waitUntil([&] { return states(type).size() >= count; }, 30s);
    }
    ConfirmationSheet* sheet() {
        // A sheet that was answered may still be in the widget tree while hidden, so being found
        // is not enough; it has to be visible.
        for (ConfirmationSheet* found : window.findChildren<ConfirmationSheet*>()) {
            if (found->isVisible()) return found;
        }
        return nullptr;
    }
    bool sheetShows() {
        return test::waitUntil([&] { return sheet() != nullptr; });
    }
    bool sheetGone() {
        return test::waitUntil([&] { return sheet() == nullptr; });
    }
    int arrived(const char* kind) {
        // A kind that has not arrived yet has no usable value, which toInt() turns into 0.
        return standin().control("gateway/inputs", std::nullopt).value("arrived").toObject().value(kind).toInt();
    }
    QStringList chips() {
        QStringList labels;
        for (CaptureOnChip* chip : viewer->captureChips()) labels.append(chip->semanticLabel());
        return labels;
    }
    QString toastText() {
        QWidget* toast = Toast::current();
        // Read through the accessible name, so this checks what a screen reader is told. No toast
        // gives an empty string, which matches none of the expected texts.
        QAccessibleInterface* face = toast ? QAccessible::queryAccessibleInterface(toast) : nullptr;
        return face ? face->text(QAccessible::Name) : QString();
    }
    static QJsonObject capState(const char* name, const char* reason = nullptr) {
        QJsonObject payload{{"state", name}};
        // Without a reason the key is left out altogether. The payloads are compared whole, so an
        // unexpected reason from the viewer fails the comparison.
        if (reason) payload.insert("reason", reason);
        return payload;
    }
};

// Walks one microphone through two openings: allowed on the sheet and closed by the phone, then
// opened without a sheet and turned off by the user. The mic_state total therefore runs 1 to 4:
// live, stopped, live, stopped.
TEST_F(ViewerCaptureTest, AnAllowedMicrophoneIsSentUntilThePhoneOrTheUserStopsIt) {
    streamingWith(patternSources());
    phoneSends("mic_open");
    ASSERT_TRUE(sheetShows());
    EXPECT_EQ(sheet()->confirmButton()->faceText(), "Allow microphone");
    // The question names the phone it is asked for.
    const QString phoneName = state.phones().deviceOrNull(work)->name;
    QStringList texts;
    for (StyledText* text : sheet()->findChildren<StyledText*>()) texts.append(text->text());
    EXPECT_TRUE(texts.contains("Use your microphone?")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("An app on %1 is opening its microphone. Let it hear through this computer's microphone?").arg(phoneName)))
        << texts.join('|').toStdString();
    sheet()->confirmButton()->activate();

    ASSERT_TRUE(statesReach("mic_state", 1)) << log.lines().join('\n').toStdString();
    EXPECT_EQ(states("mic_state"), QList<QJsonObject>{capState("live")});
    // The "live" message alone proves little; this waits for sound that really reached the
    // gateway.
    EXPECT_TRUE(test::waitUntil([&] { return arrived("audio") > 0; }, 30s));
    EXPECT_TRUE(test::waitUntil([&] { return chips() == QStringList{"Microphone on. Turn off"}; }));

    phoneSends("mic_close");
    ASSERT_TRUE(statesReach("mic_state", 2));
    // A stop the phone asked for carries no reason, unlike the user's own stop further down.
    EXPECT_EQ(states("mic_state").last(), capState("stopped"));
    EXPECT_TRUE(test::waitUntil([&] { return chips().isEmpty(); }));

    // Asked once per viewer: the next open goes live without a sheet.
    phoneSends("mic_open");
    ASSERT_TRUE(statesReach("mic_state", 3));
    EXPECT_EQ(states("mic_state").last(), capState("live"));
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !viewer->captureChips().isEmpty(); }));
    // Clicking the chip is the user's way to stop, and the phone is told so with the reason
    // "user".
    click(viewer->captureChips().first());
    ASSERT_TRUE(statesReach("mic_state", 4));
    EXPECT_EQ(states("mic_state").last(), capState("stopped", "user"));
    EXPECT_TRUE(test::waitUntil([&] { return chips().isEmpty(); }));
    EXPECT_TRUE(test::waitUntil([] { return MediaTrack::running() == 0; }));
}

// The second mic_open is answered from the remembered refusal: another "denied" with the same
// reason, no sheet, and no sound sent at either attempt.
TEST_F(ViewerCaptureTest, NotNowIsRememberedAsADecline) {
    streamingWith(patternSources());
    phoneSends("mic_open");
    ASSERT_TRUE(sheetShows());
    EXPECT_EQ(sheet()->cancelLine()->semanticLabel(), "Not now");
    sheet()->cancelLine()->activate();
    ASSERT_TRUE(statesReach("mic_state", 1));
    EXPECT_EQ(states("mic_state").last(), capState("denied", "declined"));
    ASSERT_TRUE(sheetGone());

    phoneSends("mic_open");
    ASSERT_TRUE(statesReach("mic_state", 2));
    EXPECT_EQ(states("mic_state").last(), capState("denied", "declined"));
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(arrived("audio"), 0);
}

TEST_F(ViewerCaptureTest, FailedStartsAreToldToThePhoneAndTheUser) {
    struct Case {
        bool camera;
        const char* failure;
        QJsonObject sent;
        const char* toast;
    };
    // The error's name does not settle the answer alone. The third row is a NotReadableError like
    // any device that fails to start, but its text speaks of a denied permission, so it is
    // reported as "denied" and not as "unavailable".
    const Case cases[] = {
        {true, "NotAllowedError: access to the camera was refused", capState("denied", "permission"),
         "Camera blocked. Allow Orvane Cloud to use the camera in your settings, then try again"},
        {true, "NotFoundError: no camera found", capState("unavailable", "no_camera"), "This device's camera couldn't start"},
        {true, "NotReadableError: the camera could not start (permission denied by the system)", capState("denied", "permission"),
         "Camera blocked. Allow Orvane Cloud to use the camera in your settings, then try again"},
        {false, "NotFoundError: no microphone found", capState("unavailable", "no_microphone"), "This device's microphone couldn't start"},
        {false, "NotAllowedError: access to the microphone was refused", capState("denied", "permission"),
         "Microphone blocked. Allow Orvane Cloud to use the microphone in your settings, then try again"},
    };
    streamingWith(patternSources());
    // Messages sent so far for each kind, keyed by whether it is the camera. The gateway keeps
    // earlier cases' messages, so the three camera rows wait for totals of 1, 2 and 3 and the two
    // microphone rows for 1 and 2.
    QHash<bool, int> sent;
    QSet<bool> asked;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        const char* type = c.camera ? "camera_state" : "mic_state";
        // Swapped while the viewer is already streaming, which works because the sources are
        // looked up again at each opening.
        state.webRtc().setCaptureSources(patternSources(QString::fromUtf8(c.failure)));
        if (c.camera) phoneSends("camera_open", {{"facing", "front"}});
        else phoneSends("mic_open");
        // The sheet comes once for each kind. A start that failed does not undo the user's
        // permission, so later rows go straight to the failure.
        if (!asked.contains(c.camera)) {
            ASSERT_TRUE(sheetShows());
            sheet()->confirmButton()->activate();
            asked.insert(c.camera);
        }
        ASSERT_TRUE(statesReach(type, ++sent[c.camera]));
        EXPECT_EQ(states(type).last(), c.sent);
        EXPECT_TRUE(test::waitUntil([&] { return toastText() == QLatin1String(c.toast); }));
        EXPECT_TRUE(log.lines().contains(QStringLiteral("viewer[%1]: could not open (%2)").arg(c.camera ? "camera" : "mic", c.failure)));
        EXPECT_TRUE(chips().isEmpty());
        // Cleared so that the next row waits for its own toast; the first and third rows expect
        // the same text.
        Toast::dismiss();
    }
}

TEST_F(ViewerCaptureTest, OnlyTheLatestCameraRequestActs) {
    streamingWith(patternSources());
    int requests = 0;
    // Counts the requests as they come off the link, the one sign that the second has arrived,
    // since it changes nothing on screen.
    QObject::connect(viewer->stream().link(), &GatewayConnection::cameraRequests, viewer, [&requests] { ++requests; });
    phoneSends("camera_open", {{"facing", "back"}});
    ASSERT_TRUE(sheetShows());
    ConfirmationSheet* question = sheet();
    phoneSends("camera_open", {{"facing", "front"}, {"width", 320}, {"height", 240}});
    // The newer request waits for the same question rather than stacking another.
    ASSERT_TRUE(test::waitUntil([&] { return requests == 2; }));
    // The signal may reach this counter before the viewer has dealt with it, so its handling gets
    // time to finish before the sheets are counted.
    test::drainEvents();
    EXPECT_EQ(window.findChildren<ConfirmationSheet*>().size(), 1);
    question->confirmButton()->activate();
    // The older request, no longer current, answers nothing; the newer one takes the answer.
    ASSERT_TRUE(statesReach("camera_state", 1));
    EXPECT_EQ(states("camera_state"), QList<QJsonObject>{capState("live")});
    EXPECT_TRUE(test::waitUntil([&] { return chips() == QStringList{"Camera on. Turn off"}; }));
    EXPECT_TRUE(test::waitUntil([&] { return arrived("video") > 0; }, 30s));
    // Gives a late answer to the older request the chance to show up before the total is checked
    // again.
    test::drainEvents();
    EXPECT_EQ(states("camera_state").size(), 1);
}

TEST_F(ViewerCaptureTest, ACloseWhileTheQuestionIsOpenStopsAtOnce) {
    streamingWith(patternSources());
    phoneSends("camera_open");
    ASSERT_TRUE(sheetShows());
    phoneSends("camera_close");
    // The close is answered while the sheet is still up, without waiting for the user.
    ASSERT_TRUE(statesReach("camera_state", 1));
    EXPECT_EQ(states("camera_state").last(), capState("stopped"));
    // Allowing now comes too late: the request it belonged to was closed, so no "live" follows, no
    // chip appears and no track is left running.
    sheet()->confirmButton()->activate();
    ASSERT_TRUE(sheetGone());
    test::drainEvents();
    EXPECT_EQ(states("camera_state").size(), 1);
    EXPECT_TRUE(chips().isEmpty());
    EXPECT_TRUE(test::waitUntil([] { return MediaTrack::running() == 0; }));
}

// The wording is built without a viewer or a gateway, so no fixture is needed. Without a phone
// name the message falls back to "your phone".
TEST(ViewerCaptureQuestion, NamesThePhoneAndTheChip) {
    const auto camera = ViewerCaptures::question(ViewerCaptures::Capture::camera, QStringLiteral("Work phone"));
    EXPECT_EQ(camera.title, "Use your camera?");
    EXPECT_EQ(camera.message, "An app on Work phone is opening its camera. Let it see through this computer's camera?");
    EXPECT_EQ(camera.note,
              "Only while that app has the camera open. \"Camera on\" shows at the top the whole time, and a tap on it turns the camera off.");
    EXPECT_EQ(camera.confirm, "Allow camera");
    const auto mic = ViewerCaptures::question(ViewerCaptures::Capture::mic, std::nullopt);
    EXPECT_EQ(mic.title, "Use your microphone?");
    EXPECT_EQ(mic.message, "An app on your phone is opening its microphone. Let it hear through this computer's microphone?");
    EXPECT_EQ(mic.note, "Only while that app has the microphone open. \"Microphone on\" shows at the top the whole time, and a tap on it turns "
                        "the microphone off.");
}

}  // namespace
