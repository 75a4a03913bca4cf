#include "viewer/stats_box.h"

#include "models/rozor_odive.h"
#include "state/preferences_area.h"
#include "state/stream_settings_area.h"
#include "stream/video_renderer.h"
#include "stream/webrtc_session.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"
#include "widgets/toast_card.h"

#include "timing_of.h"
#include "viewer_screen_probe.h"
#include "viewer_test_fixture.h"

#include <QJsonArray>

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;
using viewer_test::Figures;
using viewer_test::timingOf;

namespace {

// In the "METHOD path" form that count() splits at the first space. The id is that of `work`, the
// phone openOnPage() opens by default.
const QString patchOfWork = QStringLiteral("PATCH /v1/devices/ph-1001");

class ViewerStatisticsTest : public ViewerScreenTest {
protected:
    void showStats(bool on) {
        auto change = [on](Preferences& p) { p.showStats = on; };
        run(state.preferences().updatePreferences(change));
    }
    // The phone starts from no stored quality, so the automatic quality starts at high.
    void noStoredQuality(const QString& id = work) {
        run(state.streamSettings().updateDeviceStream(id, std::nullopt, std::nullopt, std::nullopt, true));
        // The update above sends a request of its own. Moving the mark past it lets a later
        // count(patchOfWork) of 1 mean the single change the test provoked.
        requestsBefore_ = int(standin().requests().size());
    }
    // Until the connect has made the attempt's automatic quality.
    void connecting() {
        // A failed ASSERT leaves only this helper, and the calling test goes on with its next
        // line.
        ASSERT_TRUE(waitUntil([&] { return viewer->stream().link() != nullptr; }));
    }
    // Gives an empty string when there is no toast or the current one is no ToastCard, so tests
    // compare with QString() to say that nothing was announced.
    QString toastText() {
        auto* toast = qobject_cast<ToastCard*>(Toast::current());
        return toast ? toast->message() : QString();
    }
    QList<QJsonObject> clientStats() {
        QList<QJsonObject> sent;
        for (const QJsonValue& message : standin().control("gateway/inputs", std::nullopt).value("messages").toArray()) {
            if (message["type"].toString() == u"client_stats") sent.append(message["payload"].toObject());
        }
        return sent;
    }
    // The message travels over the viewer's real link, so nothing has changed yet when this
    // returns. Callers need an open link beforehand and must wait for the viewer to hear the
    // announcement.
    void sendQuality(const char* level, const char* reason) {
        standin().control("gateway/send", QJsonObject{{"message", QJsonObject{{"type", "stream_quality"},
                                                                              {"payload", QJsonObject{{"level", level}, {"reason", reason}}}}}});
    }
    // Hands one made-up reading straight to the viewer's automatic quality and runs it to its end,
    // without video or a clock tick. Calls in a row count as readings in a row.
    void adapt(const Figures& figures) { run(ViewerScreenProbe(*viewer).adapt(timingOf(figures))); }
    // The three readings that take a clean link at 40 ms down one step: two bad ones in a row.
    void slowLink() {
        for (const double rtt : {40.0, 200.0, 210.0}) adapt(Figures().rtt(rtt));
    }

};

// ---- A live stream

TEST_F(ViewerStatisticsTest, EveryTickReportsTheStreamsRealFiguresAndTheBoxShowsThem) {
    signIn();
    // Set before the viewer opens, so that the box is already up to say "connecting…" before any
    // picture has come.
    showStats(true);
    openOnPage();
    ASSERT_TRUE(viewer->statsBox());
    EXPECT_TRUE(viewer->statsBox()->isVisible());
    EXPECT_EQ(viewer->statsBox()->lines(), QStringList({"connecting…"}));
    // The box lies over the phone's picture, so clicks have to fall through it to reach what is
    // beneath.
    EXPECT_TRUE(viewer->statsBox()->testAttribute(Qt::WA_TransparentForMouseEvents));
    streaming();

    // The reading a second after the peer connected, then one a tick. The media flows in real
    // time while the test clock stands: before each step new pictures arrive, so the interval's
    // rates and decode time have something to measure.
    const auto framesShown = [&] {
        WebRtcSession* rtc = viewer->stream().session();
        VideoRenderer* renderer = rtc ? rtc->renderer() : nullptr;
        return renderer ? renderer->framesShown() : qint64(0);
    };
    // Counts from the moment of the call: with 25 pictures shown so far it waits for the 35th. It
    // returns the outcome so that the caller can assert on it.
    const auto newPictures = [&] {
        const qint64 before = framesShown();
        return waitUntil([&] { return framesShown() >= before + 10; }, 10s);
    };
    passTime(StreamStats::afterConnect);
    ASSERT_TRUE(waitUntil([&] { return clientStats().size() == 1; })) << log.lines().join('\n').toStdString();
    ASSERT_TRUE(newPictures());
    // The report made after connecting is already there, so tick n ends with n + 1 reports: 2, 3
    // and 4.
    for (int tick = 1; tick <= 3; ++tick) {
        SCOPED_TRACE(tick);
        passTime(StreamStats::period);
        // Waits for at least the expected number; the exact number is checked only after more
        // pictures have come, so that a surplus report has time to arrive and fail the test.
        ASSERT_TRUE(waitUntil([&] { return clientStats().size() >= tick + 1; })) << log.lines().join('\n').toStdString();
        // Real time passes, the test clock does not: the step made one report, not two.
        ASSERT_TRUE(newPictures());
        EXPECT_EQ(clientStats().size(), tick + 1);
    }
    const QJsonObject last = clientStats().constLast();
    EXPECT_EQ(last.size(), 14);
    for (const QString& key : ViewerStats::clientStatsKeys) EXPECT_TRUE(last.contains(key)) << key.toStdString();
    EXPECT_GT(last["fps"].toDouble(), 0);
    EXPECT_GT(last["kbps"].toDouble(), 0);
    // A figure that was not measured is sent as null, so isDouble() shows that there was a decode
    // time. Its value is not compared with zero, because milliseconds are cut and 0.8 would be
    // sent as 0.
    EXPECT_TRUE(last["dec_ms"].isDouble());
    EXPECT_EQ(last["path"].toString(), QStringLiteral("direct"));
    EXPECT_TRUE(last["lost"].isDouble());
    EXPECT_TRUE(last["moves_per_s"].isDouble());
    EXPECT_EQ(last["pill_ms"].toInt(), viewer->pillMs());
    EXPECT_EQ(last["rtt_source"].toString(), viewer->latencySource());

    // The box shows the same interval's figures.
    ASSERT_TRUE(viewer->timing());
    EXPECT_EQ(viewer->timing()->path(), QStringLiteral("direct"));
    const QStringList lines = viewer->statsBox()->lines();
    ASSERT_GE(lines.size(), 2);
    const QStringList first = lines[0].split(QStringLiteral(" · "));
    const QStringList second = lines[1].split(QStringLiteral(" · "));
    EXPECT_TRUE(first.contains(QStringLiteral("direct"))) << lines[0].toStdString();
    // The box and the report cut the decode time alike, so the whole number from the report can be
    // looked up in the line.
    EXPECT_TRUE(first.contains(QStringLiteral("dec %1").arg(last["dec_ms"].toInteger()))) << lines[0].toStdString();
    const QString fps = QStringLiteral("%1 fps").arg(last["fps"].toInteger());
    // The rate reads "got 30 fps" once a frame diagnosis is there and plain "30 fps" without one;
    // either may be the case here.
    EXPECT_TRUE(second.contains(fps) || second.contains(QStringLiteral("got ") + fps)) << lines[1].toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("%1 kbps").arg(last["kbps"].toInteger()))) << lines[1].toStdString();
    EXPECT_EQ(viewer->statsBox()->accessibleDescription(), lines.join('\n'));
    // The phone is stored at 1080 x 1920, so the 720×1280 expected here cannot be the stored size.
    EXPECT_EQ(viewer->streamLabel(*state.phones().deviceOrNull(work)),
              QStringLiteral("US-1001 · 720×1280 · %1 FPS").arg(last["fps"].toInteger()));

    // Hidden while the tray is open and when the preference is off.
    viewer->setFocus();
    // Ctrl+K toggles the tray: this press opens it and the same press below closes it, which must
    // bring the box back.
    QTest::keyClick(viewer, Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(viewer->trayOpen());
    EXPECT_FALSE(viewer->statsBox()->isVisible());
    QTest::keyClick(viewer, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(viewer->statsBox()->isVisible());
    showStats(false);
    ASSERT_TRUE(waitUntil([&] { return !viewer->statsBox()->isVisible(); }));
}

TEST_F(ViewerStatisticsTest, WithoutThePreferenceNoBoxIsShown) {
    signIn();
    openOnPage();
    // Lets queued events run first, so that a box shown late would still be caught. A box that
    // exists but stays hidden is accepted too.
    test::drainEvents();
    EXPECT_TRUE(!viewer->statsBox() || !viewer->statsBox()->isVisible());
}

// ---- The pill

TEST_F(ViewerStatisticsTest, GatewayPingsMoveThePillOnlyWhileWebRtcGivesNoRoundTrip) {
    // The demo opens here without signing in. The medians below hold only if the probe's pings are
    // the sole samples.
    state.setDemoMode(true);
    open();
    ViewerScreenProbe probe(*viewer);
    probe.ping(200ms);
    EXPECT_EQ(viewer->pillMs(), 200);
    // 200 ms falls in the band from 181 to 320 ms that ConnectionQuality::ofLatency() calls fair.
    EXPECT_EQ(viewer->connectionQuality(), ConnectionQuality::fair);
    probe.ping(40ms);   // the upper of two
    EXPECT_EQ(viewer->pillMs(), 200);

    // This timing has a video buffer but no round trip, so the gateway's pings still count.
    probe.setTiming(timingOf(Figures().buffer(20)));
    probe.ping(600ms);
    EXPECT_EQ(viewer->pillMs(), 200);   // 40, 200, 600: the median
    // With a round trip from WebRTC the next ping is ignored. Had 900 been added, the upper middle
    // of 40, 200, 600 and 900 would have moved the pill to 600.
    probe.setTiming(timingOf(Figures().rtt(30)));
    probe.ping(900ms);
    EXPECT_EQ(viewer->pillMs(), 200);
    EXPECT_EQ(viewer->connectionQuality(), ConnectionQuality::fair);
}

// ---- The gateway's own choice

TEST_F(ViewerStatisticsTest, TheGatewaysChoiceReleasesTheCeilingOnceAndTellsOfAnEasedPicture) {
    signIn();
    openOnPage();
    streaming();
    // The steps share one connection and build on each other: a toast needs a level lower than the
    // previous one and a reason that concerns the connection. Going from high to data_saver for
    // "cpu" is lower but has the wrong reason.
    struct Step {
        const char* level;
        const char* reason;
        QString toast;   // empty: none
    };
    const Step steps[] = {
        {"balanced", "loss", QStringLiteral("Picture eased to Balanced for your connection")},
        {"high", "loss", {}},
        {"data_saver", "cpu", {}},
        {"data_saver", "latency", {}},   // not lower than the last
    };
    // The reasons the link announced, heard after the viewer heard them.
    QStringList announced;
    // Qt calls directly connected slots in the order of their connection. The viewer was listening
    // first, so once the list grows it has already handled the announcement.
    QObject::connect(viewer->stream().link(), &GatewayConnection::streamQuality, viewer,
                     [&announced](StreamQualityChoice, const QString& reason) { announced.append(reason); });
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.level) + " " + step.reason);
        // Clears the toast of the step before, so that the text read below can only come from this
        // one.
        Toast::dismiss();
        const qsizetype before = announced.size();
        sendQuality(step.level, step.reason);
        ASSERT_TRUE(waitUntil([&] { return announced.size() == before + 1; }));
        EXPECT_EQ(announced.last(), QString::fromLatin1(step.reason));
        test::drainEvents();
        EXPECT_EQ(toastText(), step.toast);
        EXPECT_EQ(viewer->gatewayQuality(), StreamQualityChoice::parse(QString::fromLatin1(step.level)));
    }
    // The phone's stored "balanced" was dropped once, on the first announcement.
    ASSERT_TRUE(waitUntil([&] { return count(patchOfWork) == 1; }));
    // Seeing one PATCH is not enough: four announcements were made, and a second request still
    // under way has to get its chance to show up.
    test::drainEvents();
    EXPECT_EQ(count(patchOfWork), 1);
    EXPECT_EQ(state.phones().deviceOrNull(work)->stream.quality, std::nullopt);
}

// ---- Automatic quality

TEST_F(ViewerStatisticsTest, ASlowingLinkStepsThePictureDownOnceAndSaysSo) {
    signIn();
    noStoredQuality();
    openOnPage();
    // A link is enough, as the readings come from the probe; there is no need to wait for video.
    connecting();
    slowLink();
    ASSERT_TRUE(waitUntil([&] { return count(patchOfWork) == 1; }));
    EXPECT_EQ(standin().lastSent(QStringLiteral("PATCH"), QStringLiteral("/v1/devices/ph-1001")).value("body").toObject().value("stream_quality"),
              StreamQualityChoice(StreamQualityChoice::balanced).wireName());
    // One step below high is balanced. The phone's record here must agree with what was sent to
    // the service.
    EXPECT_EQ(state.phones().deviceOrNull(work)->stream.quality, StreamQualityChoice::balanced);
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Picture eased to Balanced for your connection"); }));
    adapt(Figures().rtt(220));   // quiet after a change
    EXPECT_EQ(count(patchOfWork), 1);
}

// Each case takes away one condition for automatic quality: a phone of the user's own, automatic
// mode, a service that stores stream settings, and a gateway that has made no choice itself. The
// same slow link must then change nothing.
TEST_F(ViewerStatisticsTest, AutomaticQualityLeavesAlonePhonesItMayNotChange) {
    struct Case {
        const char* name;
        QString id;
        std::function<void()> prepare;     // after signing in
        std::function<void()> meanwhile;   // once connecting
    };
    const Case cases[] = {
        {"a phone shared with the user", lent, {}, {}},
        {"manual quality", work, [this] { run(state.streamSettings().setStreamQualityMode(work, StreamQualityChoice::high)); }, {}},
        {"a service that keeps no stream settings", work,
         [this] {
             // The 404 makes the app conclude that the service stores no stream settings. The flag
             // is checked so that the case cannot pass for some other reason.
             standin().script("PATCH", "/v1/devices/ph-1001", {refusal(404, "unknown", "No such route.")});
             run(state.streamSettings().updateDeviceStream(work, StreamQualityChoice::high));
             EXPECT_FALSE(state.phones().streamSettingsStored());
         },
         {}},
        {"the gateway picks the quality", work, {},
         [this] {
             streaming();
             sendQuality("high", "cpu");
             EXPECT_TRUE(waitUntil([&] { return viewer->gatewayQuality().has_value(); }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin().reset();
        if (c.id == lent) {
            standin().control("phone_state", QJsonObject{{"id", lent}, {"state", "online"}});
            standin().control("share", QJsonObject{{"id", lent}, {"with", "demo@orvane.example"}});
        }
        signIn();
        // Puts the phone at automatic high, where a step down would be possible. Without it the
        // cases could pass merely for want of room to go lower.
        if (c.id == work) noStoredQuality(work);
        if (c.prepare) c.prepare();
        requestsBefore_ = int(standin().requests().size());
        openOnPage(c.id);
        connecting();
        if (c.meanwhile) c.meanwhile();
        const QString change = QStringLiteral("PATCH /v1/devices/") + c.id;
        // Compared with this count instead of zero, because opening the viewer or the case's own
        // steps may already have sent a change.
        const int before = count(change);
        const auto stored = state.phones().deviceOrNull(c.id)->stream.quality;
        slowLink();
        test::drainEvents();
        EXPECT_EQ(count(change), before) << requests().join(", ").toStdString();
        // Not even changed here without the service.
        EXPECT_EQ(state.phones().deviceOrNull(c.id)->stream.quality, stored);
        // The next case opens its own viewer and navigator. Both members are QPointers and turn
        // null here, so the deletes in TearDown do nothing after the last case.
        delete viewer.data();
        delete navigator_.data();
        run(state.signOutApp());
        log.clear();
    }
}

TEST_F(ViewerStatisticsTest, ARefusalTurnsAutomaticQualityOffUntilTheNextConnect) {
    signIn();
    noStoredQuality();
    openOnPage();
    connecting();
    // Scripted only after noStoredQuality(), whose own update would otherwise meet the refusal.
    standin().script("PATCH", "/v1/devices/ph-1001", {refusal(403, "forbidden", "Not yours to change.")});
    slowLink();
    ASSERT_TRUE(waitUntil([&] { return viewer->autoQualityOff(); }));
    EXPECT_EQ(count(patchOfWork), 1);
    EXPECT_EQ(state.phones().deviceOrNull(work)->stream.quality, std::nullopt);   // shown again as it was
    EXPECT_EQ(toastText(), QString());

    // Nothing more on this connect, however slow the link.
    for (const double rtt : {40.0, 300.0, 320.0, 330.0, 340.0}) adapt(Figures().rtt(rtt));
    test::drainEvents();
    EXPECT_EQ(count(patchOfWork), 1);

    streaming();
    run(ViewerScreenProbe(*viewer).retry(QStringLiteral("retry tapped")));
    connecting();
    // The new connect starts with automatic quality on again, and the second PATCH below shows
    // that it really acts.
    EXPECT_FALSE(viewer->autoQualityOff());
    slowLink();
    ASSERT_TRUE(waitUntil([&] { return count(patchOfWork) == 2; }));
}

}  // namespace
