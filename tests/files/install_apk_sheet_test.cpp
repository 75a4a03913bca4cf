// The APK install sheet over the phones pane against the stand-in: choosing a file, the upload
// card, cancel, failure with retry, the history and success, with the file dialog answered by
// the test.

#include "files_fixture.h"

#include "files/install_apk_sheet.h"
#include "state/phones_area.h"
#include "theme/reduced_motion.h"
#include "widgets/app_text_button.h"
#include "widgets/meter_bar.h"
#include "widgets/primary_button.h"

#include <QTemporaryDir>

#include <algorithm>

namespace test {
namespace {

class InstallApkSheetTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        ASSERT_TRUE(local.isValid());
        FileDialogs::Script script;
        // Stands in for the system's dialog. A call is noted as title, filter and "one" or "many",
        // such as "Choose an APK|APK files (*.apk)|one", and an empty list is the answer of a
        // dialog that was cancelled.
        script.openFiles = [this](QString title, QString filter, bool many) -> QCoro::Task<QStringList> {
            asked << title + u'|' + filter + (many ? QStringLiteral("|many") : QStringLiteral("|one"));
            co_return apkAnswer ? QStringList{*apkAnswer} : QStringList();
        };
        FileDialogs::script(std::move(script));
    }
    void TearDown() override {
        // An empty set of switches takes back a "refuse" or "hold" from the test before the base
        // class tears down.
        standin().control("files", QJsonObject{{"device_id", work}, {"apk", QJsonObject{}}});
        FilesTest::TearDown();
    }
    // Writes `size` bytes of filler, not a real package: the tests need a name and a length. The
    // file is closed when it goes out of scope, so its content is complete by the time the path is
    // used.
    QString apk(const QString& name, qint64 size) {
        const QString path = local.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'k'));
        return path;
    }
    void apkSwitch(QJsonObject apk) { standin().control("files", QJsonObject{{"device_id", work}, {"apk", apk}}); }
    // Opens a new sheet; one closed before may still be fading out and is never taken for it.
    InstallApkSheet* open() {
        // A QPointer turns null once the old sheet is deleted, so a new sheet that happens to get
        // the same address isn't mistaken for it.
        const QPointer<InstallApkSheet> before = opened;
        detach(showInstallApkSheet(pane(), work), QStringLiteral("test"));
        InstallApkSheet* sheet = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            sheet = nullptr;
            for (InstallApkSheet* found : window->findChildren<InstallApkSheet*>())
                if (found != before && found->isVisible()) sheet = found;
            // Waits for the opening animation as well, so that later clicks meet a sheet that has
            // stopped moving.
            return sheet && top() && !top()->isTransitioning();
        }));
        opened = sheet;
        return sheet;
    }
    QPointer<InstallApkSheet> opened;
    QString toastText() const { return toast() ? toast()->message() : QString(); }

    QTemporaryDir local;
    QStringList asked;
    // Left empty, the dialog counts as cancelled.
    std::optional<QString> apkAnswer;
};

TEST_F(InstallApkSheetTest, ACancelledDialogLeavesTheDropZonePressable) {
    InstallApkSheet* sheet = open();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(showsText("Install APK"));
    EXPECT_TRUE(showsText("to Work phone · " + state.phones().deviceOrNull(work)->deviceCode));
    // The file is picked on the computer, not on the phone it goes to.
    EXPECT_TRUE(showsText("Choose an APK"));
    EXPECT_TRUE(showsText("Pick a file on this computer"));
    click(sheet->dropZone());
    // The whole list is compared, so this also proves that one press asked once.
    EXPECT_EQ(asked, QStringList{"Choose an APK|APK files (*.apk)|one"});
    EXPECT_FALSE(sheet->picking());
    EXPECT_TRUE(sheet->dropZone()->isEnabled());
    EXPECT_TRUE(sheet->dropZone()->isVisible());
    EXPECT_FALSE(sheet->current());
}

TEST_F(InstallApkSheetTest, TheUploadCardShowsWhatIsSentAndCancelReturnsToTheDropZone) {
    // Large enough for the upload to be still under way while the card is looked at and cancelled.
    apkAnswer = apk("big.apk", 30 * 1024 * 1024);
    InstallApkSheet* sheet = open();
    click(sheet->dropZone());
    ASSERT_TRUE(sheet->current());
    // The row as the state shows it part way.
    sheet->current()->progress = 0.456;
    // The progress was written into the row directly, so the listeners have to be told by hand.
    // 0.456 is 45.6 percent, which the card rounds to 46%.
    state.notifyListeners();
    const QString size = sheet->current()->sizeLabel;
    EXPECT_TRUE(showsText(size + " · 46% SENT"));
    EXPECT_TRUE(showsText("Uploading…"));
    // The meter gets the exact fraction; the rounding is for the text alone.
    bool metered = false;
    for (MeterBar* meter : sheet->findChildren<MeterBar*>())
        if (meter->isVisible() && qFuzzyCompare(meter->value(), 0.456)) metered = true;
    EXPECT_TRUE(metered);
    auto* rail = sheet->findChild<InstallStepRail*>();
    ASSERT_TRUE(rail);
    EXPECT_EQ(rail->step(), 1);
    // Whether the rail pulses depends on the reduced motion setting in force, so the expectation
    // follows it.
    EXPECT_EQ(rail->pulsing(), !ReducedMotion::enabled());
    tapText("Cancel");
    EXPECT_EQ(rail->step(), 0);
    EXPECT_FALSE(rail->pulsing());
    EXPECT_EQ(toastText(), "Upload cancelled");
    EXPECT_TRUE(sheet->dropZone()->isVisible());
    // A cancelled upload is dropped from the state, unlike a failed one, which stays to be
    // retried.
    ASSERT_TRUE(waitUntil([&] { return state.files().apksFor(work).isEmpty(); }));
    // History rows can exist without being shown, so it is their visibility that counts and not
    // their number.
    for (InstallHistoryRow* row : sheet->history()) EXPECT_FALSE(row->isVisible());
}

TEST_F(InstallApkSheetTest, AFailureOffersRetryAndAnotherFileAndStaysInTheHistory) {
    apkSwitch({{"refuse", ""}});
    apkAnswer = apk("bad.apk", 2000);
    InstallApkSheet* sheet = open();
    click(sheet->dropZone());
    ASSERT_TRUE(waitUntil([&] { return showsText("Install failed"); }));
    EXPECT_TRUE(showsText("bad.apk"));
    // The two choices side by side, one size.
    PressScale* another = nullptr;
    PressScale* retry = nullptr;
    for (PressScale* button : sheet->findChildren<PressScale*>()) {
        if (!button->isVisible()) continue;
        // History rows offer a "Retry" too, so the face text isn't enough for that one: the cast
        // picks the card's primary button.
        if (button->faceText() == "Choose another") another = button;
        if (button->faceText() == "Retry" && qobject_cast<PrimaryButton*>(button)) retry = button;
    }
    ASSERT_TRUE(another && retry);
    EXPECT_EQ(another->height(), retry->height());
    // y() is measured within the parent, so this holds the two buttons to one row of the same
    // container.
    EXPECT_EQ(another->y(), retry->y());
    // Another file: the drop zone returns and no dialog opens by itself.
    tapText("Choose another");
    EXPECT_TRUE(sheet->dropZone()->isVisible());
    EXPECT_EQ(asked.size(), 1);
    ASSERT_TRUE(sheet->history().first()->isVisible());
    EXPECT_EQ(sheet->history().first()->trailing(), "Retry");

    // Retry from the history: a new attempt on top, the failed one keeps its Retry.
    apkSwitch({{"hold", true}});
    click(sheet->history().first()->retryButton());
    ASSERT_TRUE(sheet->current());
    ASSERT_TRUE(waitUntil([&] { return sheet->current()->state == ApkState::installing; }));
    EXPECT_EQ(state.files().apksFor(work).size(), 2);
    // The state lists the newest attempt first, so of the two last() is the failed one. The new
    // attempt is on the card and isn't listed a second time in the history.
    EXPECT_EQ(sheet->history().first()->install(), state.files().apksFor(work).last());
    EXPECT_EQ(sheet->history().first()->trailing(), "Retry");
    EXPECT_TRUE(showsText("Installing…"));
    EXPECT_EQ(InstallApkSheet::stepOf(sheet->current().get()), 2);

    // A cancel that comes as the last byte went (the card offers none while installing) is too
    // late: nothing is said and the install goes on.
    const auto attempt = sheet->current();
    sheet->cancel();
    EXPECT_FALSE(sheet->current());
    EXPECT_NE(toastText(), "Upload cancelled");
    standin().advance(std::chrono::milliseconds(60'000));
    ASSERT_TRUE(waitUntil([&] { return attempt->state == ApkState::installed; }));
    // Listed again as installed, without a success dot while it was on its way.
    ASSERT_TRUE(waitUntil([&] { return sheet->history().first()->trailing() == "Installed · just now"; }));
}

TEST_F(InstallApkSheetTest, ASuccessClosesTheSheetAndSaysSoBeneath) {
    apkAnswer = apk("game.apk", 4000);
    open();
    // The sheet is looked up afresh and no pointer to it is kept, since it closes by itself when
    // the install succeeds.
    click(shown<InstallApkSheet>()->dropZone());
    ASSERT_TRUE(waitUntil([&] { return !shown<InstallApkSheet>(); }));
    ASSERT_TRUE(waitUntil([&] { return toastText() == "game.apk installed on Work phone"; }));
}

TEST_F(InstallApkSheetTest, ReopenedItShowsTheDropZoneWithTheRunningInstallInTheHistory) {
    apkSwitch({{"hold", true}});
    apkAnswer = apk("slow.apk", 4000);
    InstallApkSheet* sheet = open();
    click(sheet->dropZone());
    ASSERT_TRUE(waitUntil([&] { return sheet->current()->state == ApkState::installing; }));
    closeModals();
    sheet = open();
    // The running install belongs to the state, so closing the sheet didn't stop it. A new sheet
    // starts without an attempt on its card, and the one under way appears in the history.
    EXPECT_TRUE(sheet->dropZone()->isVisible());
    ASSERT_TRUE(sheet->history().first()->isVisible());
    EXPECT_EQ(sheet->history().first()->trailing(), "Installing…");
    // The phone leaves the account: the sheet closes.
    state.phones().forget(work);
    ASSERT_TRUE(waitUntil([&] { return !shown<InstallApkSheet>(); }));
    // Lets the held install run out before the fixture is torn down.
    standin().advance(std::chrono::milliseconds(60'000));
}

TEST_F(InstallApkSheetTest, OfFiveEarlierInstallsTheNewestThreeAreListed) {
    apkSwitch({{"refuse", ""}});
    // Started through the state with no sheet open, so the sheet finds the five attempts already
    // there.
    for (int i = 1; i <= 5; ++i)
        state.files().installApkFromSource(work, UploadSource::bytes(QStringLiteral("app%1.apk").arg(i), QByteArray(100, 'a')));
    ASSERT_TRUE(waitUntil([&] {
        const auto& rows = state.files().apksFor(work);
        return std::ranges::all_of(rows, [](const ApkRow& row) { return row->state == ApkState::failed; });
    }));
    InstallApkSheet* sheet = open();
    ASSERT_TRUE(sheet);
    QStringList listed;
    for (InstallHistoryRow* row : sheet->history())
        if (row->isVisible()) listed << row->install()->fileName;
    // The last started comes first: app5, app4 and app3 are shown, app2 and app1 left out.
    EXPECT_EQ(listed, (QStringList{"app5.apk", "app4.apk", "app3.apk"}));
}

TEST_F(InstallApkSheetTest, TheFailedCardsRetryStartsANewAttemptOfTheSameFile) {
    apkSwitch({{"refuse", ""}});
    apkAnswer = apk("again.apk", 2000);
    InstallApkSheet* sheet = open();
    click(sheet->dropZone());
    ASSERT_TRUE(waitUntil([&] { return showsText("Install failed"); }));
    const ApkRow failed = sheet->current();
    // Has to come before the press, or the new attempt would be refused like the first.
    apkSwitch({{"hold", true}});
    PressScale* retry = nullptr;
    for (PrimaryButton* button : sheet->findChildren<PrimaryButton*>())
        if (button->isVisible() && button->faceText() == "Retry") retry = button;
    ASSERT_TRUE(retry);
    click(retry);
    ASSERT_TRUE(waitUntil([&] { return sheet->current() && sheet->current()->state == ApkState::installing; }));
    // A retry makes a new row and leaves the failed one as it was, so the two differ as objects
    // although they share a file name.
    EXPECT_NE(sheet->current(), failed);
    EXPECT_EQ(sheet->current()->fileName, "again.apk");
    EXPECT_EQ(asked.size(), 1);   // no dialog: the same file again
    EXPECT_EQ(failed->state, ApkState::failed);
    const ApkRow attempt = sheet->current();
    standin().advance(std::chrono::milliseconds(60'000));
    ASSERT_TRUE(waitUntil([&] { return attempt->state == ApkState::installed; }));
}

TEST(InstallApkSheetRules, TheStepFollowsTheInstall) {
    // A failed install stays at step 2, where it stopped, and no install at all is step 0, given
    // to stepOf() as a null pointer.
    const std::pair<std::optional<ApkState>, int> cases[] = {{std::nullopt, 0},          {ApkState::queued, 1},
                                                             {ApkState::uploading, 1},   {ApkState::installing, 2},
                                                             {ApkState::failed, 2},      {ApkState::installed, 3}};
    for (const auto& [state, step] : cases) {
        SCOPED_TRACE(step);
        ApkInstall install;
        if (state) install.state = *state;
        EXPECT_EQ(InstallApkSheet::stepOf(state ? &install : nullptr), step);
    }
    ApkInstall uploading;
    uploading.progress = 0.456;
    // The state is left at its default, which the history words as an upload; 0.456 is rounded to
    // 46% as on the card.
    EXPECT_EQ(InstallApkSheet::historyText(uploading), "Uploading · 46%");
}

}  // namespace
}  // namespace test
