/*
 * Runs a whole viewer against a scripted service and checks what surrounds the stream's picture:
 * its shape and place, the last screen kept for the next open, the loader, the stream size sent
 * ahead of a session, the sound and the problem card. The tests share the fixture's state, window,
 * log and clock. A test usually scripts the service, signs in, sets preferences, calls open() and
 * then streaming(), because what is set later misses the opening. Delays are passed by advancing
 * the clock, while work that needs the event loop is awaited with run or waitUntil. Table tests
 * reset the service, delete the viewer and sign out for each case, so no case sees the state of
 * the one before.
 */
#include "viewer/picture_box.h"
#include "viewer/preview_loading.h"
#include "viewer/stream_problem_card.h"

#include "models/rozor_odive.h"
#include "stream/video_renderer.h"
#include "state/preferences_area.h"
#include "state/previews_area.h"
#include "state/stream_settings_area.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"
#include "widgets/toast_card.h"

#include "viewer_test_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalSpy>

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;

namespace {

// Stands in for the input layer: records the presses that reach it.
class PressRecorder final : public QWidget {
public:
    using QWidget::QWidget;
    // A count rather than a flag, so a test can show that a second press added nothing after a
    // first one did.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        // An accepted press is not passed on to the parent widget, so it ends at this layer.
        event->accept();
    }
};

// Adds to the shared viewer fixture the shortcuts these tests need: reading a phone's record,
// changing preferences, pressing at a point of the window and making plain pictures of a given
// size.
class ViewerPictureTest : public ViewerScreenTest {
protected:
    // Dereferences without a check, so the id must belong to a phone the state already holds; call
    // it after signIn().
    const RozorOdive& record(const QString& id = work) { return *state.phones().deviceOrNull(id); }
    // Empty until a screen has been kept. Tests compare the time before and after a step to tell
    // whether a new save took place.
    std::optional<QDateTime> keptAt(const QString& id = work) { return record(id).lastScreenAt; }
    void setPreferences(const std::function<void(Preferences&)>& apply) {
        // The local copy lives until run returns, whatever the caller passed in.
        auto change = apply;
        run(state.preferences().updatePreferences(change));
    }
    // A click where the user would make it: the window finds the widget under the point.
    void pressWindowAt(QPoint inViewer) {
        // A click sent straight to a widget would skip the hit test and arrive even where the
        // widget is covered or hidden. The window handle expects window coordinates, hence mapTo.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, viewer->mapTo(&window, inViewer));
        test::drainEvents();
    }
    QString toastText() {
        // A missing toast and a toast of another kind both give an empty string, so callers can
        // poll for a text without checking for null first.
        auto* toast = qobject_cast<ToastCard*>(Toast::current());
        return toast ? toast->message() : QString();
    }
    static QImage pngImage(QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }
    // One flat colour is enough here, since its use is to give a last screen of a known size.
    static QByteArray pngOf(QSize size) {
        const QImage image = pngImage(size);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

};

// ---- Arrival and the last screen

TEST_F(ViewerPictureTest, TheFirstPictureEndsLoadingAndItsScreenIsKeptForTheNextOpen) {
    signIn();
    open();
    // The picture is a while coming: how long is kept for the next open's estimate.
    clock.advance(1200ms);
    streaming();
    EXPECT_FALSE(viewer->loading());
    EXPECT_FALSE(viewer->note());
    ASSERT_TRUE(viewer->aspect());
    EXPECT_DOUBLE_EQ(*viewer->aspect(), 720.0 / 1280);
    // The 1200 ms advanced between open() and streaming() come back exactly, because the opening
    // is measured on the test's clock and not by real waiting.
    EXPECT_EQ(OpenTimes::shared().estimate(QStringLiteral("US"), std::nullopt, false), 1200ms);
    ASSERT_TRUE(viewer->pictureBox());
    EXPECT_TRUE(viewer->pictureBox()->isVisible());
    EXPECT_TRUE(viewer->pictureBox()->showsVideo());

    // The new shape is kept 2 s later, forced.
    EXPECT_FALSE(keptAt());
    // Advancing the clock makes the delayed save due, but grabbing, encoding and storing the
    // picture still take turns of the event loop, so the result is awaited.
    clock.advance(LastScreenKeeper::sizeSaveDelay);
    ASSERT_TRUE(waitUntil([&] { return keptAt().has_value(); })) << log.lines().join('\n').toStdString();
    const QByteArray kept = *record().lastScreen;
    EXPECT_DOUBLE_EQ(record().lastScreenAspect.value_or(0), 720.0 / 1280);
    const QImage picture = QImage::fromData(kept, "PNG");
    // The screen is kept at the stream's own size, not at the size of the box it is drawn in.
    EXPECT_EQ(picture.size(), QSize(720, 1280));

    // The record forgets it; the cache gives it back.
    state.phones().findDevice(work)->lastScreen.reset();
    state.phones().findDevice(work)->lastScreenAt.reset();
    // Only the record's fields were cleared, so the bytes must come from the cache. Comparing them
    // below shows that the same PNG returns, not one encoded anew.
    run(state.previews().loadLastScreen(work));
    ASSERT_TRUE(record().lastScreen);
    EXPECT_EQ(*record().lastScreen, kept);
}

TEST_F(ViewerPictureTest, LeavingTheWindowSavesAtMostEveryFiveSecondsUnlessForced) {
    signIn();
    open();
    streaming();
    // Losing focus is enough to trigger a save; the time it gets is the base for the sums below.
    life.set(LifeCycle::State::inactive);
    ASSERT_TRUE(waitUntil([&] { return keptAt().has_value(); }));
    const QDateTime first = *keptAt();
    life.set(LifeCycle::State::resumed);

    clock.advance(1s);
    life.set(LifeCycle::State::hidden);
    // The false result is the wanted one: only 1 s has passed on the clock, less than the gap, so
    // 400 ms of real waiting must bring no new save.
    EXPECT_FALSE(waitUntil([&] { return keptAt() != first; }, 400ms));
    life.set(LifeCycle::State::resumed);

    // The forced save ignores the gap and is stamped at first + 1 s. It also starts the gap again.
    run(viewer->lastScreen().keep(true));
    ASSERT_TRUE(keptAt());
    EXPECT_EQ(*keptAt(), first.addSecs(1));

    clock.advance(LastScreenKeeper::gap);
    life.set(LifeCycle::State::inactive);
    // The gap of 5 s runs from the forced save: 1 + 5 = 6 s after the first. Exactly the gap is
    // enough; no extra millisecond is needed.
    ASSERT_TRUE(waitUntil([&] { return keptAt() == first.addSecs(6); }));
}

TEST_F(ViewerPictureTest, AShapeBarelyChangedIsNeitherRebuiltNorSaved) {
    signIn();
    open();
    streaming();
    clock.advance(LastScreenKeeper::sizeSaveDelay);
    ASSERT_TRUE(waitUntil([&] { return keptAt().has_value(); }));
    const QDateTime kept = *keptAt();
    const QRect box = viewer->pictureBox()->geometry();

    // 720 × 1281 is 0.0004 off the stream's 720 × 1280.
    QSignalSpy changes(viewer.data(), &ViewerScreen::stateChanged);
    // The frame goes straight to the renderer, past the service, so its size can be chosen to the
    // pixel.
    viewer->stream().session()->renderer()->deliver(pngImage({720, 1281}));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_DOUBLE_EQ(*viewer->aspect(), 720.0 / 1280);
    // Had the new shape counted as a change, its delayed save would be due now and would move the
    // kept time.
    clock.advance(LastScreenKeeper::sizeSaveDelay);
    test::drainEvents();
    EXPECT_EQ(keptAt(), kept);
    EXPECT_EQ(viewer->pictureBox()->geometry(), box);
}

TEST_F(ViewerPictureTest, AnAllBlackPictureIsNeverKept) {
    signIn();
    open();
    streaming();
    QPointer<VideoRenderer> renderer = viewer->pictureBox()->renderer();
    ASSERT_TRUE(renderer);
    QImage black(720, 1280, QImage::Format_RGB32);
    black.fill(Qt::black);
    // The grab takes the picture shown when it starts, before the next one arrives.
    renderer->deliver(black);
    // Forced, so the gap between saves cannot be the reason that nothing is kept.
    run(viewer->lastScreen().keep(true));
    EXPECT_FALSE(keptAt());
    EXPECT_FALSE(record().lastScreen);

    // A picture with anything on it is kept.
    QImage drawn = black.copy();
    // Two colours are needed: ViewerScreen::blank takes any uniform picture as blank, not just a
    // black one, so plain white would not do.
    drawn.fill(Qt::white);
    QPainter(&drawn).fillRect(0, 0, 720, 640, Qt::darkBlue);
    renderer->deliver(drawn);
    run(viewer->lastScreen().keep(true));
    EXPECT_TRUE(keptAt());
}

TEST_F(ViewerPictureTest, ThePngFramesOfAPhoneGiveTheShapeAndTheLastScreen) {
    signIn();
    // Set before open(), so the session delivers PNG frames from its start.
    standin().control("gateway/phone", QJsonObject{{"media", "png"}});
    open();
    streaming();
    EXPECT_FALSE(viewer->videoShown());
    ASSERT_TRUE(viewer->aspect());
    EXPECT_DOUBLE_EQ(*viewer->aspect(), 360.0 / 640);
    // The aspect can be known before the box holds a decoded picture, so the picture is awaited
    // separately.
    ASSERT_TRUE(waitUntil([&] { return !viewer->pictureBox()->pngImage().isNull(); }));
    EXPECT_EQ(viewer->pictureBox()->pngImage().size(), QSize(360, 640));
    run(viewer->lastScreen().keep());
    ASSERT_TRUE(record().lastScreen);
    EXPECT_EQ(QImage::fromData(*record().lastScreen, "PNG").size(), QSize(360, 640));
}

TEST_F(ViewerPictureTest, TheLoaderFadesOverTheFirstPictureWhenMotionIsAllowed) {
    // Without motion there is no fade to observe, so the setting is fixed here instead of being
    // taken from the surroundings.
    ReducedMotion::overrideForTests(false);
    signIn();
    open();
    streaming();
    ASSERT_TRUE(viewer->loaderFading());
    ASSERT_TRUE(viewer->loader());
    EXPECT_TRUE(viewer->loader()->inputs().arrived);
    // While it fades, the loader still lies over the live picture; it must let presses through to
    // it.
    EXPECT_TRUE(viewer->loader()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(viewer->loader()->geometry(), viewer->pictureBox()->geometry());
    // The fade runs on the test's clock, so one step of its full length ends it and removes the
    // loader.
    clock.advance(ViewerScreen::loaderFadeTime);
    EXPECT_FALSE(viewer->loaderFading());
    EXPECT_FALSE(viewer->loader());
}

// ---- The stream size set before a session

TEST_F(ViewerPictureTest, APhoneGetsTheDefaultStreamSizeBeforeItsSession) {
    struct Case {
        const char* name;
        QString id;
        std::optional<QSize> stored;   // set through the service first
        bool shareIt;
        bool changed;
    };
    const Case cases[] = {
        {"stored at 600 x 1333", gaming, std::nullopt, false, true},
        {"no size stored", shop, std::nullopt, false, true},
        {"stored at 720 x 1600", work, QSize(720, 1600), false, false},
        {"stored at 1080 x 1920", work, std::nullopt, false, false},
        {"shared with the user", lent, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin().reset();
        standin().control("phone_state", QJsonObject{{"id", c.id}, {"state", "online"}});
        if (c.shareIt) standin().control("share", QJsonObject{{"id", c.id}, {"with", "demo@orvane.example"}});
        signIn();
        // This sends a PATCH of its own, the very request counted below. The mark in the next line
        // is therefore set after it, so that requests() starts at the opening.
        if (c.stored) run(state.streamSettings().updateDeviceStream(c.id, std::nullopt, c.stored->width(), c.stored->height()));
        requestsBefore_ = int(standin().requests().size());
        open(c.id);
        ASSERT_TRUE(waitUntil([&] { return count(sessionsOf(c.id)) == 1; })) << requests().join(", ").toStdString();
        const QStringList sent = requests();
        const QString change = QStringLiteral("PATCH /v1/devices/") + c.id;
        if (c.changed) {
            ASSERT_EQ(sent.count(change), 1) << sent.join(", ").toStdString();
            // The order matters as much as the request: a size sent after the session was made
            // would come too late for that session.
            EXPECT_LT(sent.indexOf(change), sent.indexOf(sessionsOf(c.id))) << sent.join(", ").toStdString();
            const RozorOdive& phone = record(c.id);
            // 480p at the host's 20:9.
            EXPECT_EQ(phone.stream.width, 480);
            // 480 × 20 / 9 is 1066.67; the fraction is dropped, not rounded up to 1067.
            EXPECT_EQ(phone.stream.height, 1066);
        } else {
            EXPECT_EQ(sent.count(change), 0) << sent.join(", ").toStdString();
        }
        // The viewer goes before the account it reads from. Deleting it also clears the pointer,
        // so the next case can open its own.
        delete viewer.data();
        run(state.signOutApp());
    }
}

TEST_F(ViewerPictureTest, ARefusedDefaultSizeIsLoggedAndTheSessionIsStillMade) {
    standin().control("phone_state", QJsonObject{{"id", gaming}, {"state", "online"}});
    signIn();
    // The path spells out the id that gaming holds. The two must stay the same, or the refusal
    // would miss the request.
    standin().script(QStringLiteral("PATCH"), QStringLiteral("/v1/devices/ph-1003"), {refusal(500, "internal", "Stream settings are down.")});
    open(gaming);
    ASSERT_TRUE(waitUntil([&] { return count(sessionsOf(gaming)) == 1; }));
    EXPECT_TRUE(log.contains(QStringLiteral("viewer[resolution]: default not set (")));
    // A refused change leaves the record at its earlier 600, the width it would have lost to 480.
    EXPECT_EQ(record(gaming).stream.width, 600);
}

// ---- Sound

TEST_F(ViewerPictureTest, AMutedPhoneSaysSoOnceAndTurnsItsSoundOn) {
    signIn();
    // Muted before the opening, so the session has to pick the setting up by itself.
    setPreferences([](Preferences& p) { p.setMuted(work, true); });
    openOnPage(work);
    streaming();
    ASSERT_TRUE(waitUntil([&] { return viewer->audioReady(); }, 30s));
    ASSERT_TRUE(waitUntil([&] { return toastText() == ViewerScreen::soundOffText; }));
    ASSERT_TRUE(viewer->stream().session());
    EXPECT_TRUE(viewer->stream().session()->audioMuted());
    auto* toast = qobject_cast<ToastCard*>(Toast::current());
    ASSERT_TRUE(toast && toast->action());
    EXPECT_EQ(toast->action()->faceText(), ViewerScreen::turnOnLabel);
    click(toast->action());
    ASSERT_TRUE(waitUntil([&] { return !state.preferences().preferences().mutedFor(work); }));
    // Checked without another wait: once the preference reads unmuted, the session's sound must
    // already follow it.
    EXPECT_FALSE(viewer->stream().session()->audioMuted());

    // Not again for the next attempt's sound.
    setPreferences([](Preferences& p) { p.setMuted(work, true); });
    // The mute is set again above, as otherwise there would be nothing to announce, and the old
    // toast is cleared, so that a toast found after the retry could only be a new one.
    Toast::dismiss();
    run(viewer->retryStream(QStringLiteral("retry tapped"), true));
    ASSERT_TRUE(waitUntil([&] { return viewer->audioReady(); }, 30s));
    test::drainEvents();
    EXPECT_EQ(Toast::current(), nullptr);
    EXPECT_TRUE(viewer->stream().session()->audioMuted());
}

TEST_F(ViewerPictureTest, ASoundingPhoneShowsNoToastWhereTheVolumeIsUnknown) {
    signIn();
    openOnPage(work);
    streaming();
    ASSERT_TRUE(waitUntil([&] { return viewer->audioReady(); }, 30s));
    // Lets a toast queued along with the sound appear before its absence is checked.
    test::drainEvents();
    EXPECT_EQ(Toast::current(), nullptr);
    EXPECT_FALSE(viewer->stream().session()->audioMuted());
}

TEST_F(ViewerPictureTest, AMuteThatCouldNotBeSavedLeavesTheSoundAsTheSetting) {
    signIn();
    openOnPage(work);
    streaming();
    ASSERT_TRUE(waitUntil([&] { return viewer->audioReady(); }, 30s));
    ASSERT_FALSE(viewer->stream().session()->audioMuted());
    standin().script(QStringLiteral("PATCH"), QStringLiteral("/v1/account/preferences"), {refusal(500, "internal", "Try later.")});
    viewer->toggleAudio();
    // The sound switches at once, ahead of the service's answer. The refusal then takes it back,
    // which is why the next check waits.
    EXPECT_TRUE(viewer->stream().session()->audioMuted());
    ASSERT_TRUE(waitUntil([&] { return !viewer->stream().session()->audioMuted(); }));
    EXPECT_FALSE(state.preferences().preferences().mutedFor(work));
}

// ---- The surface

TEST_F(ViewerPictureTest, WithoutAnyShapeTheLoaderIsCentredAtAPhonesShape) {
    signIn();
    open();
    ASSERT_TRUE(viewer->loader());
    const QRect box = viewer->loader()->geometry();
    // The box has whole pixels, so its ratio can only come near the fallback; the same holds for
    // the centre below.
    EXPECT_NEAR(double(box.width()) / box.height(), ViewerScreen::loadingAspectFallback, 0.01);
    // In the picture area, which the loader sits in.
    EXPECT_NEAR(box.center().x(), viewer->pictureArea()->rect().center().x(), 1);
    EXPECT_NEAR(box.center().y(), viewer->pictureArea()->rect().center().y(), 1);
    EXPECT_FALSE(viewer->pictureBox()->isVisible());
}

TEST_F(ViewerPictureTest, TheLastScreensShapeWinsOverTheThumbnails) {
    standin().control("share", QJsonObject{{"id", lent}, {"with", "demo@orvane.example"}});
    signIn();
    ASSERT_TRUE(record(lent).thumbnailAspect);
    // Confirms that the thumbnail would give a clearly different shape, 0.45 against the 0.75 kept
    // below, so the loader's box tells which one was used.
    ASSERT_NEAR(*record(lent).thumbnailAspect, 0.45, 0.01);
    run(state.previews().keepLastScreen(lent, pngOf({600, 800}), 0.75));
    open(lent);
    ASSERT_TRUE(viewer->loader());
    const QRect box = viewer->loader()->geometry();
    EXPECT_NEAR(double(box.width()) / box.height(), 0.75, 0.01);
}

TEST_F(ViewerPictureTest, CoverFillsTheWidthAndCropsEquallyWhileContainLeavesBars) {
    for (const StreamFit fit : {StreamFit::cover, StreamFit::contain}) {
        SCOPED_TRACE(fit.wireName().toStdString());
        standin().reset();
        signIn();
        setPreferences([fit](Preferences& p) { p.fit = fit; });
        open();
        // A window of 900 × 600 is wider than the 9:16 stream, so the two fits differ. If the area
        // filled it, cover would give 900 × 1600 and contain about 338 × 600.
        window.resize(900, 600);
        streaming();
        test::drainEvents();
        const QRect box = viewer->pictureBox()->geometry();
        const QRect area = viewer->pictureArea()->rect();
        if (fit == StreamFit::cover) {
            EXPECT_EQ(box.width(), area.width());
            EXPECT_EQ(box.left(), 0);
            // The box is taller than the area that holds it, so its top is negative: -top is the
            // part cut off above, and the difference of the bottoms is the part cut off below.
            EXPECT_GT(box.height(), area.height());
            // Centred to the pixel: an odd leftover splits one apart.
            EXPECT_NEAR(-box.top(), box.bottom() - area.bottom(), 1);
        } else {
            EXPECT_EQ(box.height(), area.height());
            EXPECT_GT(box.left(), 0);
            // QRect::right() is left + width - 1 for both rectangles, so the ones cancel and the
            // difference is the exact width of the right bar.
            EXPECT_NEAR(box.left(), area.right() - box.right(), 1);
        }
        EXPECT_NEAR(double(box.width()) / box.height(), 720.0 / 1280, 0.01);
        delete viewer.data();
        run(state.signOutApp());
    }
}

TEST_F(ViewerPictureTest, AViewerNotYetUnderTheStateLaysOutWithoutReadingIt) {
    // Built without a parent, so there is no state above it to find. sendEvent delivers the resize
    // at once, and the log can be read straight after.
    ViewerScreen orphan(work);
    QResizeEvent resize(QSize(400, 800), QSize());
    QCoreApplication::sendEvent(&orphan, &resize);
    EXPECT_FALSE(log.contains(QStringLiteral("app scope:"))) << log.lines().join('\n').toStdString();
}

TEST_F(ViewerPictureTest, TheBoxFollowsAFitChangedWhileStreaming) {
    signIn();
    setPreferences([](Preferences& p) { p.fit = StreamFit::contain; });
    open();
    window.resize(900, 600);
    streaming();
    test::drainEvents();
    const QWidget* area = viewer->pictureArea();
    EXPECT_EQ(viewer->pictureBox()->geometry().height(), area->height());
    EXPECT_GT(viewer->pictureBox()->geometry().left(), 0);

    // No frame or resize follows, so the preference alone has to lay the box out again.
    setPreferences([](Preferences& p) { p.fit = StreamFit::cover; });
    test::drainEvents();
    const QRect box = viewer->pictureBox()->geometry();
    EXPECT_EQ(box.left(), 0);
    EXPECT_EQ(box.width(), area->width());
    EXPECT_GT(box.height(), area->height());
}

TEST_F(ViewerPictureTest, TheInputLayerTakesPressesOnlyWhileAPictureShows) {
    signIn();
    open();
    streaming();
    auto* layer = new PressRecorder;
    viewer->pictureBox()->setLayer(layer);
    // The layer is placed in the box's own coordinates, so it covers exactly the picture wherever
    // the box lies in the viewer.
    EXPECT_EQ(layer->geometry(), viewer->pictureBox()->rect());
    pressWindowAt(viewer->rect().center());
    EXPECT_EQ(layer->presses, 1);

    // The gateway hands the phone to another device: the problem shows and presses go nowhere.
    standin().control("gateway/close", QJsonObject{{"code", 4409}});
    ASSERT_TRUE(waitUntil([&] { return viewer->held(); }));
    ASSERT_TRUE(viewer->problemCard());
    pressWindowAt(viewer->rect().center());
    // The same point as before: with the box hidden, the window's hit test no longer finds the
    // layer inside it.
    EXPECT_EQ(layer->presses, 1);
    EXPECT_FALSE(viewer->pictureBox()->isVisible());
    // The layer stays the box's for the next picture.
    EXPECT_EQ(viewer->pictureBox()->layer(), layer);
}

TEST_F(ViewerPictureTest, TheSaverIsOfferedOnlyForOwnPhonesWithStreamSettings) {
    struct Case {
        const char* name;
        QString id;
        bool shareIt;
        bool settingsMissing;
        bool offered;
    };
    const Case cases[] = {
        {"own phone", work, false, false, true},
        {"shared from another account", lent, true, false, false},
        {"no stream settings on the service", work, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin().reset();
        if (c.shareIt) standin().control("share", QJsonObject{{"id", c.id}, {"with", "demo@orvane.example"}});
        standin().control("phone_state", QJsonObject{{"id", c.id}, {"state", "online"}});
        signIn();
        if (c.settingsMissing) {
            standin().script(QStringLiteral("PATCH"), QStringLiteral("/v1/devices/") + c.id, {refusal(404, "unknown", "No such route.")});
            // The size itself is of no interest; the request is made to run into the 404, from
            // which the state learns that the service stores no stream settings.
            run(state.streamSettings().updateDeviceStream(c.id, std::nullopt, 720, 1600));
            ASSERT_FALSE(state.phones().streamSettingsStored());
        }
        // sessionsOf gives method and path separated by a space, as in the request list. Taking
        // the part after the space leaves the path that script expects.
        standin().script(QStringLiteral("POST"), sessionsOf(c.id).section(u' ', 1), {refusal(403, "forbidden", "Streaming is off for this phone.")});
        open(c.id);
        ASSERT_TRUE(waitUntil([&] { return viewer->problemCard() != nullptr; }));
        EXPECT_EQ(viewer->problemCard()->offersSaver(), c.offered);
        // The card, its visible button and the loader's input must all agree on whether the saver
        // is offered.
        EXPECT_EQ(shownButton(StreamProblemCard::saverLabel) != nullptr, c.offered);
        ASSERT_TRUE(viewer->loader());
        EXPECT_EQ(bool(viewer->loader()->inputs().saver), c.offered);
        delete viewer.data();
        run(state.signOutApp());
    }
}

TEST_F(ViewerPictureTest, ARefusedSaverSwitchIsLoggedAndTheStreamStillReopens) {
    signIn();
    answerSessions({refusal(403, "forbidden", "Streaming is off for this phone.")});
    open();
    ASSERT_TRUE(waitUntil([&] { return viewer->problemCard() != nullptr; }));
    // Scripted once the problem is showing, so the refusal is met by the saver's own request and
    // not by one from the opening.
    standin().script(QStringLiteral("PATCH"), QStringLiteral("/v1/devices/ph-1001"), {refusal(500, "internal", "Try later.")});
    QWidget* saver = shownButton(StreamProblemCard::saverLabel);
    ASSERT_TRUE(saver);
    click(saver);
    // The first session was the refused one; the second shows that the stream reopens although the
    // saver could not be set.
    ASSERT_TRUE(waitUntil([&] { return count(sessionsOf(work)) == 2; }));
    EXPECT_TRUE(log.contains(QStringLiteral("viewer[quality]: saver refused (")));
    EXPECT_EQ(entered(PhoneStream::Phase::session), 2);
}

TEST_F(ViewerPictureTest, OnlyARunningPhoneGetsAnOpenEstimate) {
    signIn();
    // Both phones' regions have an open on record: a phone that is asked has a figure to expect.
    for (const QString& id : {shop, work}) OpenTimes::shared().record(state.phones().deviceOrNull(id)->region.code, 2500ms, false);
    open(shop);   // offline: woken first
    ASSERT_TRUE(waitUntil([&] { return count(startOf(shop)) == 1; }));
    test::drainEvents();
    ASSERT_TRUE(viewer->loader());
    // A figure is on record for this region too, so its absence comes from the phone having to
    // start first, not from a lack of data.
    EXPECT_FALSE(viewer->loader()->inputs().expected);
    delete viewer.data();

    open(work);
    // The figure may arrive after the loader does, so both are awaited together, with the loader
    // checked for null first.
    ASSERT_TRUE(waitUntil([&] { return viewer->loader() && viewer->loader()->inputs().expected; }));
    EXPECT_EQ(viewer->loader()->inputs().expected, 2500ms);
}

}  // namespace
