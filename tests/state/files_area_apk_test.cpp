// APK installs in the file area against the stand-in: the row's way from uploading through
// installing to installed or failed, cancel, retry, the notification seam and session end.

#include "phones_fixture.h"

#include "api/api_exception.h"
#include "state/files_area.h"

#include <QCryptographicHash>

using test::DevicesStandinTest;
using test::run;
using test::waitUntil;

namespace {

const QString apkPhone = QStringLiteral("ph-1001");   // online

class ApkInstallsTest : public DevicesStandinTest {
protected:
    void SetUp() override {
        DevicesStandinTest::SetUp();
        // The phones have to be listed first, since a finished install raises the storage in use
        // of the phone it went to.
        run(state.phones().loadDevices());
        QObject::connect(&files(), &FilesArea::apkInstalled, &state,
                         [this](const QString& id, const QString& name) { announced << id + u':' + name; });
    }
    void TearDown() override {
        // An empty object clears the switches, so that no refusal or hold outlives its test.
        standin().control("files", QJsonObject{{"device_id", apkPhone}, {"apk", QJsonObject{}}});
        DevicesStandinTest::TearDown();
    }
    FilesArea& files() { return state.files(); }
    void apkSwitch(QJsonObject apk) { standin().control("files", QJsonObject{{"device_id", apkPhone}, {"apk", apk}}); }
    QJsonArray taken() { return standin().control("files", QJsonObject{{"device_id", apkPhone}})["apks"].toArray(); }
    static QByteArray bytesOf(qint64 size) {
        QByteArray bytes(size, Qt::Uninitialized);
        // Neighbouring bytes differ, as in 0, 13, 26, and the values wrap at 256, so byte 20 is
        // 260 - 256 = 4. A piece lost or out of place is likely to show in the hash.
        for (qint64 i = 0; i < size; ++i) bytes[i] = char((i * 13) % 256);
        return bytes;
    }
    QStringList announced;
};

TEST_F(ApkInstallsTest, AnInstallUploadsThenInstallsAndIsAnnouncedOnce) {
    const QByteArray apk = bytesOf(3 * 1024 * 1024);
    std::vector<double> progress;
    QList<ApkState> states;
    QObject::connect(&state, &AppState::changed, &state, [&] {
        const auto& rows = files().apksFor(apkPhone);
        // The state also notifies for other changes, when this phone may have no rows.
        if (rows.isEmpty()) return;
        progress.push_back(rows.first()->progress);
        // Progress notifies many times within one state, so a state is noted only when it differs
        // from the last one noted.
        if (states.isEmpty() || states.last() != rows.first()->state) states << rows.first()->state;
    });
    const double usedBefore = state.at(apkPhone).storageUsedGb;
    const ApkRow row = files().installApkFromSource(apkPhone, UploadSource::bytes("game.apk", apk));
    EXPECT_EQ(row->state, ApkState::uploading);
    EXPECT_EQ(row->timeLabel, "just now");
    // The list holds the very row the call returned, so the test can follow it through the
    // pointer.
    EXPECT_EQ(files().apksFor(apkPhone).first(), row);
    ASSERT_TRUE(waitUntil([&] { return row->state == ApkState::installed; }));
    EXPECT_EQ(states, (QList<ApkState>{ApkState::uploading, ApkState::installing, ApkState::installed}));
    // Covers both phases: progress must not fall back when uploading turns into installing.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(row->progress, 1);
    EXPECT_EQ(announced, QStringList{apkPhone + ":game.apk"});
    // Three MiB are 3/1024 of a GB here, so the storage in use grows by about 0.0029.
    EXPECT_DOUBLE_EQ(state.at(apkPhone).storageUsedGb, usedBefore + double(apk.size()) / FilesArea::bytesPerGb);
    // The service got the file whole, under the form field "apk".
    const QJsonArray got = taken();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0]["sha256"].toString(), QString::fromLatin1(QCryptographicHash::hash(apk, QCryptographicHash::Sha256).toHex()));
}

TEST_F(ApkInstallsTest, ARefusalFailsTheRowWithTheServicesMessageAndARetryIsANewRowOnTop) {
    apkSwitch({{"refuse", "This APK is not signed"}});
    const ApkRow first = files().installApkFromSource(apkPhone, UploadSource::bytes("bad.apk", bytesOf(2000)));
    // The row is shared and changes in place, so waiting on it is enough and the list need not be
    // read again.
    ASSERT_TRUE(waitUntil([&] { return first->state == ApkState::failed; }));
    EXPECT_EQ(first->error, "This APK is not signed");
    EXPECT_TRUE(announced.isEmpty());

    apkSwitch({});
    const ApkRow again = files().retryApkInstall(apkPhone, first);
    ASSERT_TRUE(again);
    // The failed row stays below the new one and keeps its state.
    EXPECT_EQ(files().apksFor(apkPhone), (QList<ApkRow>{again, first}));
    ASSERT_TRUE(waitUntil([&] { return again->state == ApkState::installed; }));
    EXPECT_EQ(first->state, ApkState::failed);
    // The file is read again for the second attempt.
    EXPECT_EQ(taken().size(), 2);
    // A row this area never made has no file to retry with.
    EXPECT_FALSE(files().retryApkInstall(apkPhone, std::make_shared<ApkInstall>()));
}

TEST_F(ApkInstallsTest, ARefusalWithoutAMessageLeavesNoError) {
    apkSwitch({{"refuse", ""}});
    const ApkRow row = files().installApkFromSource(apkPhone, UploadSource::bytes("quiet.apk", bytesOf(100)));
    ASSERT_TRUE(waitUntil([&] { return row->state == ApkState::failed; }));
    // An empty message from the service becomes no error at all, not an empty text.
    EXPECT_FALSE(row->error);
}

TEST_F(ApkInstallsTest, CancelStopsAnUploadButNotAnInstallThatIsUnderWay) {
    apkSwitch({{"hold", true}});
    const ApkRow held = files().installApkFromSource(apkPhone, UploadSource::bytes("held.apk", bytesOf(5000)));
    ASSERT_TRUE(waitUntil([&] { return held->state == ApkState::installing; }));
    // False means that nothing was cancelled; the install then runs to its end below.
    EXPECT_FALSE(files().cancelApkInstall(apkPhone, held));
    standin().advance(std::chrono::milliseconds(60'000));
    ASSERT_TRUE(waitUntil([&] { return held->state == ApkState::installed; }));

    // A row still uploading leaves the list and says nothing.
    const ApkRow stopped = files().installApkFromSource(apkPhone, UploadSource::bytes("stop.apk", bytesOf(5000)));
    // The event loop has not run since the install was started, so the row is still uploading.
    EXPECT_TRUE(files().cancelApkInstall(apkPhone, stopped));
    // The row leaves the list only once its run has stopped, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return !files().apksFor(apkPhone).contains(stopped); }));
    EXPECT_EQ(announced, QStringList{apkPhone + ":held.apk"});
    // A finished row cannot be cancelled either.
    EXPECT_FALSE(files().cancelApkInstall(apkPhone, held));
}

TEST_F(ApkInstallsTest, APhoneForgottenMeanwhileGetsNoNotificationAndSigningOutEmptiesTheLists) {
    apkSwitch({{"hold", true}});
    const ApkRow row = files().installApkFromSource(apkPhone, UploadSource::bytes("late.apk", bytesOf(5000)));
    ASSERT_TRUE(waitUntil([&] { return row->state == ApkState::installing; }));
    // Forgetting empties the list at once; the run behind it ends a little later, which the use
    // count shows once the test's own pointer is the last one.
    state.phones().forget(apkPhone);
    EXPECT_TRUE(files().apksFor(apkPhone).isEmpty());
    // Its run stops with the phone, as with a sign-out.
    EXPECT_TRUE(waitUntil([&] { return row.use_count() == 1; }));
    // Long enough for a held install to finish, as in the cancel test. A run that had not stopped
    // would now mark the row and announce it.
    standin().advance(std::chrono::milliseconds(60'000));
    EXPECT_NE(row->state, ApkState::installed);
    EXPECT_TRUE(announced.isEmpty());

    // Held, so that it is still running when the session ends.
    const ApkRow running = files().installApkFromSource(apkPhone, UploadSource::bytes("s.apk", bytesOf(1 << 20)));
    run(state.signOutApp(true));
    EXPECT_TRUE(files().apksFor(apkPhone).isEmpty());
    // After signing out the area has no file left for the row, so there is nothing to retry.
    EXPECT_FALSE(files().retryApkInstall(apkPhone, running));
    EXPECT_TRUE(waitUntil([&] { return running.use_count() == 1; }));
    EXPECT_TRUE(announced.isEmpty());
}

}  // namespace
