#include "phones_fixture.h"

#include "state/preferences_area.h"
#include "state/previews_area.h"
#include "state/stream_settings_area.h"
#include "stream/file_screen_cache.h"
#include "stream/screen_cache.h"

#include "support/log_capture.h"
#include "support/memory_secure_store.h"
#include "support/pixels.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>

using namespace std::chrono_literals;
using test::DevicesStandinTest;
using test::DevicesState;
using test::run;
using test::waitUntil;

namespace {

const QString previewedPhone = QStringLiteral("ph-1001");   // online

QJsonObject listedPhone(const QString& id, QJsonObject extra = {}) {
    QJsonObject json{{"id", id},       {"name", "Phone " + id}, {"state", "online"},
                     {"region", "US"}, {"plan", "cloud"},       {"restart_schedule", QJsonValue::Null},
                     {"stream", QJsonObject{}}};
    // QJsonObject::insert replaces the value of a key already present, so extra can override a
    // default as well as add a field: {"state", "offline"} turns the online phone into an offline
    // one.
    for (auto it = extra.begin(); it != extra.end(); ++it) json.insert(it.key(), it.value());
    return json;
}

// The header of a PNG of that size: all that imageAspect reads.
QByteArray pngOf(quint32 width, quint32 height) {
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    // The 16 bytes are the 8 of the signature, 4 for the chunk length (13) and 4 for IHDR.
    QByteArray bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    char side[4];
    // PNG stores its sides with the highest byte first, width before height: 1080 becomes 00 00 04
    // 38.
    qToBigEndian(width, side);
    bytes.append(side, 4);
    qToBigEndian(height, side);
    bytes.append(side, 4);
    // Five more bytes complete the 13 that the header chunk announces: 4 + 4 + 5. There is no
    // checksum and no pixel data, so the result has a size but cannot be shown as a picture.
    return bytes + QByteArray(5, '\0');
}

class PreviewsTest : public DevicesStandinTest {
protected:
    PreviewsArea& area() { return state.previews(); }
    qsizetype downloadsOf(const QString& id) { return requestsTo("GET", "/v1/devices/" + id + "/thumbnail").size(); }
    qsizetype capturesAskedOf(const QString& id) {
        return requestsTo("POST", "/v1/devices/" + id + "/thumbnail/refresh").size();
    }
    // The stand-in takes a capture of the running phone, which its picture then names.
    QString captured(const QString& id) { return run(api.refreshThumbnail(id))->etag(); }
    const RozorOdive& phone(const QString& id) { return state.phones().device(id); }
};

}  // namespace

TEST_F(PreviewsTest, DuringADownloadOnlyTheNewestRequestIsFollowedUpWhenItsTagDiffers) {
    // Captured before the load, so that the listed phone names a tag and the load has something to
    // download.
    const QString first = captured(previewedPhone);
    run(state.phones().loadDevices());
    ASSERT_TRUE(waitUntil([&] { return phone(previewedPhone).thumbnailEtag == first; }));   // the load fetched it
    // Taken after the load's own download has ended; otherwise that one would be counted among
    // those below.
    const qsizetype before = downloadsOf(previewedPhone);

    const QString second = captured(previewedPhone);
    // This call starts a download and the next two arrive while it runs. One waiting request is
    // remembered, so "newest" overwrites "skipped", and two downloads result instead of three.
    area().fetchPreview(previewedPhone, second, std::nullopt);
    area().fetchPreview(previewedPhone, QStringLiteral("skipped"), std::nullopt);
    area().fetchPreview(previewedPhone, QStringLiteral("newest"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return phone(previewedPhone).thumbnailEtag == QStringLiteral("newest"); }));
    EXPECT_EQ(downloadsOf(previewedPhone) - before, 2);
    EXPECT_EQ(phone(previewedPhone).thumbnail.value_or(QByteArray()).left(4), QByteArray("\x89PNG"));

    // A follow-up naming the tag the download just stored asks nothing more.
    area().fetchPreview(previewedPhone, QStringLiteral("again"), std::nullopt);
    // Waits behind the download of the same tag. Once that has stored "again" the two tags are
    // equal, and the waiting request is dropped.
    area().fetchPreview(previewedPhone, QStringLiteral("again"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return phone(previewedPhone).thumbnailEtag == QStringLiteral("again"); }));
    run(api.deviceThumbnail(previewedPhone));   // a request of our own after the decision was taken
    // Two downloads from the first part, one for "again" and our own make 4. A needless follow-up
    // would make 5.
    EXPECT_EQ(downloadsOf(previewedPhone) - before, 4);
}

TEST_F(PreviewsTest, ADownloadEndingAfterThePhonesRemovalStoresNothingButItsFollowUpRuns) {
    run(state.phones().loadDevices());
    const QString path = "/v1/devices/" + previewedPhone + "/thumbnail";
    // Counts a logged request once its entry has a status, so one still held back by the delay
    // does not pass for answered.
    const auto answered = [&] {
        qsizetype count = 0;
        for (const QJsonObject& request : requestsTo("GET", path)) count += request.contains("status") ? 1 : 0;
        return count;
    };
    // Subtracted from the requests and from the answers alike, so the two sums meet only if
    // whatever was asked up to here has been answered.
    const qsizetype before = downloadsOf(previewedPhone);
    // Held by the stand-in, so the phone is gone when the answer comes.
    standin().script("GET", path, {QJsonObject{{"raw", "held picture"}, {"content_type", "image/png"}, {"delay_ms", 200}}});
    area().fetchPreview(previewedPhone, QStringLiteral("t1"), std::nullopt);
    area().fetchPreview(previewedPhone, QStringLiteral("t2"), std::nullopt);   // the follow-up
    state.phones().forget(previewedPhone);
    // The first request may still be on its way; the follow-up waits for its answer.
    EXPECT_LE(downloadsOf(previewedPhone) - before, 1);
    // Both conditions are needed: the second request being logged does not yet mean that its
    // answer has come, and a late answer is just what could bring the phone back.
    ASSERT_TRUE(waitUntil([&] { return downloadsOf(previewedPhone) - before == 2 && answered() - before == 2; }));

    // A request of our own after both answers: the follow-up was fetched once, and neither
    // answer brought the removed phone back.
    run(api.deviceThumbnail(previewedPhone));
    // The downloads for t1 and t2 and our own request: 3. A follow-up fetched twice would make 4.
    EXPECT_EQ(downloadsOf(previewedPhone) - before, 3);
    EXPECT_FALSE(state.phones().deviceOrNull(previewedPhone));
}

TEST_F(PreviewsTest, AnUnreadableCaptureAnswerFailsOnlyThatPhoneInAStalePass) {
    state.put(listedPhone("ph-u1"));
    state.put(listedPhone("ph-u2"));
    // The tag is a number where text is expected. No error status is scripted, so the failure
    // arises while the answer is read and not from a refusal.
    standin().script("POST", "/v1/devices/ph-u1/thumbnail/refresh",
                     {QJsonObject{{"body", QJsonObject{{"thumbnail", QJsonObject{{"etag", 5}}}}}}});
    test::LogCapture log;
    // A failure that escaped the pass would be thrown here and end the test; it has to end up in
    // the log instead.
    run(area().refreshStalePreviews());
    EXPECT_TRUE(log.contains(QStringLiteral("previews: refreshing ph-u1 failed ("))) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(capturesAskedOf("ph-u1"), 1);
    // The other phone got its request too, so one phone's failure did not hold back the rest of
    // the pass.
    EXPECT_EQ(capturesAskedOf("ph-u2"), 1);
}

TEST_F(PreviewsTest, StalePassesAskForFourOldestOnlinePhonesAndNotAgainWithin120s) {
    // Six candidates are more than one pass takes, which makes the choice among them visible. The
    // two phones after them must stay out whatever their pictures' age.
    for (int i = 1; i <= 6; ++i) state.put(listedPhone(QStringLiteral("ph-s%1").arg(i)));
    state.put(listedPhone("ph-up", {{"upgrading", true}}));
    state.put(listedPhone("ph-off", {{"state", "offline"}}));
    // A fresh picture is not stale; one taken 120 s ago is.
    state.phones().findDevice("ph-s6")->thumbnailAt = clock.now().addSecs(-119);
    state.phones().findDevice("ph-s5")->thumbnailAt = clock.now().addSecs(-120);
    // Covers the whole test so far and lists an id once however often it was asked, in this fixed
    // order. Repeated requests therefore have to be counted separately, as done for ph-s1 below.
    const auto asked = [&] {
        QStringList ids;
        for (const QString& id : {"ph-s1", "ph-s2", "ph-s3", "ph-s4", "ph-s5", "ph-s6", "ph-up", "ph-off"})
            if (capturesAskedOf(id) > 0) ids.append(id);
        return ids;
    };
    run(area().refreshStalePreviews());   // the stand-in has none of these: each refusal is swallowed
    // Phones without a picture time rank as oldest, so ph-s1 to ph-s4 fill the four places. ph-s5
    // is stale at exactly 120 s but comes fifth, and ph-s6 at 119 s is still fresh.
    EXPECT_EQ(asked(), (QStringList{"ph-s1", "ph-s2", "ph-s3", "ph-s4"}));
    clock.advance(1s);
    state.phones().findDevice("ph-s6")->thumbnailAt.reset();
    run(area().refreshStalePreviews());
    // The first four were asked one second ago and are passed over, which leaves places for ph-s5
    // and for ph-s6, now without a time.
    EXPECT_EQ(asked(), (QStringList{"ph-s1", "ph-s2", "ph-s3", "ph-s4", "ph-s5", "ph-s6"}));
    clock.advance(100s);
    // The clock stands 101 s after the first pass. The refused request still counts as an ask, so
    // ph-s1 is held back although it never got a picture.
    run(area().refreshStalePreviews());
    EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-s1/thumbnail/refresh").size(), 1);
    clock.advance(20s);
    // Now 121 s have gone by since ph-s1 was asked, past the 120 s, so it gets its second request.
    run(area().refreshStalePreviews());
    EXPECT_EQ(requestsTo("POST", "/v1/devices/ph-s1/thumbnail/refresh").size(), 2);
    EXPECT_EQ(capturesAskedOf("ph-up") + capturesAskedOf("ph-off"), 0);
}

TEST_F(PreviewsTest, ARefreshTakesTheCapturesAspectAndDownloadsIt) {
    run(state.phones().loadDevices());
    run(area().refreshPreview(previewedPhone));
    // The aspect comes with the capture's answer and is there when the refresh ends; the picture
    // follows by a download of its own and has to be waited for.
    EXPECT_DOUBLE_EQ(phone(previewedPhone).thumbnailAspect.value_or(0), 0.45);
    ASSERT_TRUE(waitUntil([&] { return phone(previewedPhone).thumbnail.has_value(); }));
    EXPECT_TRUE(phone(previewedPhone).thumbnailAt.has_value());
}

TEST_F(PreviewsTest, KeepingTheLastScreenKeepsTheAspectOnlyForAPositiveNumber) {
    run(state.phones().loadDevices());
    run(area().keepLastScreen(previewedPhone, pngOf(1080, 2400), 0.45));
    EXPECT_EQ(phone(previewedPhone).lastScreenAt, clock.now());
    // None of these may replace the 0.45 from above, though the bytes are replaced each time. NaN
    // needs its place here because a test such as "aspect <= 0" is false for it and would let it
    // through.
    for (const double aspect : {0.0, std::nan(""), -1.0}) {
        SCOPED_TRACE(aspect);
        run(area().keepLastScreen(previewedPhone, QByteArray("frame"), aspect));
        EXPECT_EQ(phone(previewedPhone).lastScreen, QByteArray("frame"));
        EXPECT_DOUBLE_EQ(phone(previewedPhone).lastScreenAspect.value_or(0), 0.45);
    }
    // What is kept goes to the cache as well as to the phone, and the latest bytes win there too.
    EXPECT_EQ(run(state.screenCache().read(previewedPhone))->bytes, QByteArray("frame"));

    const int noticesBefore = notices;
    // An empty picture is ignored as a whole: no notice, and no cache entry for a phone that had
    // none.
    run(area().keepLastScreen("ph-1002", QByteArray(), 0.5));
    EXPECT_EQ(notices, noticesBefore);
    EXPECT_FALSE(run(state.screenCache().modified("ph-1002")));
}

TEST_F(PreviewsTest, OnlyACacheFileMoreThanTwoSecondsNewerReplacesTheScreenInMemory) {
    run(state.phones().loadDevices());
    run(area().keepLastScreen(previewedPhone, QByteArray("kept"), 0.5));
    clock.advance(1s);
    // The cache copy is now 1 s newer than the screen in memory, within the two seconds allowed,
    // so loading must leave "kept" alone.
    run(state.screenCache().write(previewedPhone, pngOf(720, 1600)));
    run(area().loadLastScreen(previewedPhone));
    EXPECT_EQ(phone(previewedPhone).lastScreen, QByteArray("kept"));
    clock.advance(2s);
    // Written 3 s after the screen was kept, which is beyond the two seconds, so this load takes
    // the cached picture.
    run(state.screenCache().write(previewedPhone, pngOf(720, 1600)));
    run(area().loadLastScreen(previewedPhone));
    EXPECT_EQ(phone(previewedPhone).lastScreen, pngOf(720, 1600));
    EXPECT_EQ(phone(previewedPhone).lastScreenAt, clock.now());
    // Worked out from the header of the loaded picture, 720 / 1600 = 0.45, in place of the 0.5
    // given with the old one. Plain bytes would not do here.
    EXPECT_DOUBLE_EQ(phone(previewedPhone).lastScreenAspect.value_or(0), 0.45);
}

TEST_F(PreviewsTest, ForgettingPreviewsClearsThePicturesButNotTheCapturesAspect) {
    run(state.phones().loadDevices());
    run(area().refreshPreview(previewedPhone));
    // Waits for the download to finish first; one that ended after the forgetting could fill the
    // fields again.
    ASSERT_TRUE(waitUntil([&] { return phone(previewedPhone).thumbnail.has_value(); }));
    run(area().keepLastScreen(previewedPhone, QByteArray("kept"), 0.5));
    area().forgetPreviews();
    EXPECT_FALSE(phone(previewedPhone).thumbnail || phone(previewedPhone).thumbnailEtag || phone(previewedPhone).thumbnailAt);
    EXPECT_FALSE(phone(previewedPhone).lastScreen || phone(previewedPhone).lastScreenAt || phone(previewedPhone).lastScreenAspect);
    EXPECT_TRUE(phone(previewedPhone).thumbnailAspect.has_value());
    // The cached file's removal is not finished when forgetPreviews returns, so it is polled for.
    EXPECT_TRUE(waitUntil([&] { return !run(state.screenCache().read(previewedPhone)); }));
}

TEST_F(PreviewsTest, AStreamsEndReReadsThePhoneTwoSecondsLater) {
    run(state.phones().loadDevices());
    const qsizetype loaded = requestsTo("GET", "/v1/devices/" + previewedPhone).size();
    area().previewSyncAfterStream(previewedPhone);
    clock.advance(1999ms);
    EXPECT_EQ(requestsTo("GET", "/v1/devices/" + previewedPhone).size(), loaded);
    // Completes the 2000 ms. The re-read then travels as a real request, hence the wait for it.
    clock.advance(1ms);
    EXPECT_TRUE(waitUntil([&] { return requestsTo("GET", "/v1/devices/" + previewedPhone).size() == loaded + 1; }));
}

TEST_F(PreviewsTest, AScreenshotOfAListedPhoneIsAnnounced) {
    run(state.phones().loadDevices());
    QStringList saved;
    QObject::connect(&area(), &PreviewsArea::screenshotSaved, &state, [&](const QString& id) { saved.append(id); });
    const ApiScreenshot shot = run(area().takeScreenshot(previewedPhone));
    EXPECT_EQ(shot.filename(), QStringLiteral("Screenshot_1.png"));
    EXPECT_EQ(saved, QStringList{previewedPhone});
    EXPECT_FALSE(requestsTo("POST", "/v1/devices/" + previewedPhone + "/screenshot")[0]["headers"].toObject()["idempotency-key"].toString().isEmpty());

    // A refused screenshot must reach the caller as an error and must not be announced, so the
    // count of saved ones stays at 1.
    standin().script("POST", "/v1/devices/" + previewedPhone + "/screenshot", {error(409, "device_not_running")});
    EXPECT_EQ(refusal(area().takeScreenshot(previewedPhone)).code(), QStringLiteral("device_not_running"));
    EXPECT_EQ(saved.size(), 1);
}

// The cache the program uses outside tests: files in the user's cache folder, which a phone
// window's own state reads, and which a sign-out removes.
class FileCacheTest : public DevicesStandinTest {
protected:
    void SetUp() override {
        // Set before the base class builds its state and removed after that state is gone, so the
        // cache folder Qt works out in between is the temporary one and not the user's.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
        DevicesStandinTest::SetUp();
    }
    void TearDown() override {
        DevicesStandinTest::TearDown();
        qunsetenv("XDG_CACHE_HOME");
    }
    // A state made as the program makes it, with the cache on disk.
    static std::unique_ptr<DevicesState> programState(RozorOdiveApi& client) {
        // The switch applies to states made while it is on. It is turned back at once so that
        // states made elsewhere keep the cache that leaves no files.
        ScreenCache::setFileBacked(true);
        auto made = std::make_unique<DevicesState>(client);
        ScreenCache::setFileBacked(false);
        return made;
    }
    QString screensFolder() const { return cacheHome.path() + u'/' + QCoreApplication::applicationName() + QStringLiteral("/last_screens"); }

    QTemporaryDir cacheHome;
};

TEST_F(FileCacheTest, APhoneWindowLoadsWhatTheMainWindowKeptAndASignOutRemovesIt) {
    RozorOdiveApi mainApi;
    run(mainApi.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
    auto main = programState(mainApi);
    // Confirms that the switch took effect: the cast gives null for any other kind of cache, and
    // the file checks below would then mean nothing.
    ASSERT_FALSE(dynamic_cast<FileScreenCache*>(&main->screenCache()) == nullptr);
    run(main->bootstrapForViewer());
    run(main->previews().keepLastScreen(previewedPhone, flatPicture(1080, 2400, Qt::darkCyan), 0.45));
    ASSERT_TRUE(QFile::exists(screensFolder() + u'/' + previewedPhone));

    // The phone window starts later; its picture on disk is clearly newer than none.
    RozorOdiveApi windowApi;
    run(windowApi.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
    auto window = programState(windowApi);
    run(window->bootstrapForViewer());
    run(window->previews().loadLastScreen(previewedPhone));
    EXPECT_EQ(window->phones().device(previewedPhone).lastScreen, flatPicture(1080, 2400, Qt::darkCyan));
    // This window was never told an aspect; it follows from the loaded picture, 1080 / 2400 =
    // 0.45.
    EXPECT_DOUBLE_EQ(window->phones().device(previewedPhone).lastScreenAspect.value_or(0), 0.45);

    QHash<QString, QString> stored;
    // From here on, requests to the secure store are answered from this map, which must be in
    // place before the settings below are changed.
    test::answerSecureStoreFrom(stored);
    run(main->streamSettings().setStreamQualityMode(previewedPhone, StreamQualityChoice::high));
    run(main->preferences().setSidebarCollapsed(true));
    run(main->signOutApp());
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(screensFolder()); }));
    // Signing out puts the preferences back to their defaults, but the stream quality chosen for a
    // phone survives it.
    EXPECT_FALSE(main->preferences().preferences().sidebarCollapsed());
    EXPECT_EQ(main->streamSettings().streamQualityMode(previewedPhone), StreamQualityChoice::high);
    // Takes the handler off again, since it is set for the whole process and would outlive the map
    // it answers from.
    NamedChannels::setHostHandler(NamedChannels::secureStore, {});
}
