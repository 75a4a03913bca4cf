// Downloads, uploads and the transfers panel of the file manager against the stand-in, with the
// system's dialogs answered by the test and real files in a temporary folder.

#include "files_fixture.h"

#include "files/file_pull.h"
#include "files/transfers_panel.h"
#include "platform/file_dialogs.h"
#include "records/api_file_entry.h"
#include "theme/app_icons.h"
#include "util/local_names.h"
#include "widgets/press_scale.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QScrollArea>
#include <QTemporaryDir>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace test {
namespace {

// The dialog lambdas read folderAnswer, saveAnswer and filesAnswer when a dialog is asked for, not
// when the script is installed. A test therefore sets its answer before the click or key that
// starts the transfer, and checks `asked` afterwards to see which dialogs came up.
class FileTransfersTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test works on paths of
        // a folder that was never made.
        ASSERT_TRUE(local.isValid());
        FileDialogs::Script script;
        script.pickFolder = [this](QString title) -> QCoro::Task<std::optional<QString>> {
            asked << title;
            co_return folderAnswer;
        };
        script.saveAs = [this](QString title, QString name) -> QCoro::Task<std::optional<QString>> {
            // The suggested file name is joined to the title with "|", so one entry of `asked`
            // checks both, as in "Save report.pdf|report.pdf".
            asked << title + u'|' + name;
            co_return saveAnswer;
        };
        script.openFiles = [this](QString title, QString, bool) -> QCoro::Task<QStringList> {
            asked << title;
            co_return filesAnswer;
        };
        FileDialogs::script(std::move(script));
    }
    void TearDown() override {
        // Some tests end with a switch still on: the cancelled download leaves refuse_listing set,
        // and the running one leaves hold on. They are put back here, before the base fixture goes
        // down.
        standin().control("files", QJsonObject{{"device_id", work}, {"hold", false}, {"end_early", false}, {"refuse_listing", ""}});
        FilesTest::TearDown();
    }
    // The size travels as a JSON double, which is exact for whole numbers up to 2^53, far above
    // the largest size used here, 6,291,456 bytes.
    void sized(const QString& path, qint64 size) {
        standin().control("files", QJsonObject{{"device_id", work}, {"sized", QJsonObject{{"path", path}, {"size", double(size)}}}});
    }
    // With no toast up this is an empty string, so toastSays can start polling before the first
    // toast appears.
    QString toastText() const { return toast() ? toast()->message() : QString(); }
    // Matches the whole message, counts and paths included. Tests use it as the sign that a
    // transfer has ended, so they assert it before they look at the files.
    bool toastSays(const QString& text) {
        return waitUntil([&] { return toastText() == text; });
    }
    // Everything under `root`, relative, folders ending in "/", sorted; hidden entries included.
    static QStringList tree(const QString& root) {
        QStringList out;
        // QDir::System is not among the filters, so pipes and links that point nowhere are not
        // listed. The link test looks at its links with isSymLink instead.
        QDirIterator walk(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString path = walk.next();
            out << QDir(root).relativeFilePath(path) + (QFileInfo(path).isDir() ? QStringLiteral("/") : QString());
        }
        // The sort goes by character code, and expected lists must be written in that order:
        // capitals before small letters ("Inner/" before "a.bin"), and a space before "." or "/"
        // ("b (1).bin" before "b.bin", "_ (1)/" before "_/").
        out.sort();
        return out;
    }
    static QByteArray contents(const QString& path) {
        QFile file(path);
        // A file that cannot be opened gives a marker text rather than an empty array, so it
        // cannot pass for an empty file in a comparison.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Makes the parent folders first, so "Photos/2024/a.jpg" needs no setup. The bytes are flushed
    // when `file` goes out of scope. A failed open ends only this helper, not the calling test.
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    TransfersPanel* panel() const { return screen ? screen->transfers() : nullptr; }
    // Null means either that there is no panel yet or that no row has the name, so tests also use
    // it to check that a row is gone. If two rows share a name, the first in the panel's order is
    // returned.
    TransferLine* line(const QString& name) const {
        if (!panel()) return nullptr;
        for (TransferLine* line : panel()->lines())
            if (line->name() == name) return line;
        return nullptr;
    }
    // A folder of the phone with two files and a folder of three.
    void mixOnPhone() {
        // Three entries at the top but five files in all, two here and three in Inner. The folder
        // dialog counts the entries, while the closing toast counts the files.
        mkdir("/sdcard/Mix");
        sized("/sdcard/Mix/a.bin", 6 * 1024 * 1024);   // large enough to be generated as served
        sized("/sdcard/Mix/b.bin", 1000);
        fill("/sdcard/Mix/Inner", 3);
    }
    // Chooses everything in the folder and starts the download with Return, without waiting for
    // it. folderAnswer has to be set before the call.
    void downloadAllOf(const QString& folder) {
        openFiles(work, folder);
        press(Qt::Key_A, Qt::ControlModifier);
        press(Qt::Key_Return);
    }

    // Each test gets its own fixture object and so its own empty folder, which is deleted along
    // with it.
    QTemporaryDir local;
    QStringList asked;
    // Left unset, this and saveAnswer stand for a dialog the user dismissed.
    std::optional<QString> folderAnswer;
    std::optional<QString> saveAnswer;
    QStringList filesAnswer;
};

// ---- Downloads

TEST_F(FileTransfersTest, SeveralEntriesComeDownIntoThePickedFolderUnderFreshNames) {
    mixOnPhone();
    folderAnswer = local.path();
    // Takes the name before the download starts, so the phone's b.bin has to come down as "b
    // (1).bin".
    write(local.filePath("b.bin"), "mine");
    downloadAllOf("/sdcard/Mix");
    ASSERT_TRUE(toastSays("Downloaded 5 items to " + QDir::toNativeSeparators(local.path())));
    EXPECT_EQ(asked, QStringList{"Where should 3 items go?"});
    EXPECT_EQ(tree(local.path()), (QStringList{"Inner/", "Inner/file_00000.txt", "Inner/file_00001.jpg", "Inner/file_00002.jpg",
                                               "a.bin", "b (1).bin", "b.bin"}));
    EXPECT_EQ(contents(local.filePath("b.bin")), "mine");   // never replaced
    EXPECT_EQ(QFileInfo(local.filePath("a.bin")).size(), 6 * 1024 * 1024);
    EXPECT_EQ(QFileInfo(local.filePath("b (1).bin")).size(), 1000);
    // Each file is a row of the strip, done.
    ASSERT_TRUE(panel());
    EXPECT_EQ(panel()->summaryShown(), "Transfers");
    // Five rows for five files: the Inner folder gets no row of its own.
    EXPECT_EQ(panel()->lines().size(), 5);
}

TEST_F(FileTransfersTest, ACancelledFileAndAnUnlistableFolderCountAsFailures) {
    mixOnPhone();
    folderAnswer = local.path();
    // Both switches are set before the download starts, because Inner is asked for first and a.bin
    // right after it.
    standin().control("files", QJsonObject{{"device_id", work}, {"hold", true}, {"refuse_listing", "/sdcard/Mix/Inner"}});
    downloadAllOf("/sdcard/Mix");
    // The entries come down in the listing's order, one at a time: the folder is refused at once,
    // then a.bin waits on the held answer.
    ASSERT_TRUE(waitUntil([&] { return line("a.bin") && line("a.bin")->action(); }));
    click(line("a.bin")->action());
    ASSERT_TRUE(waitUntil([&] { return !line("a.bin"); }));
    // The hold is lifted for requests still to come, and moving the clock on lets through an
    // answer already held, so b.bin finishes whichever side of the change it asked on.
    standin().control("files", QJsonObject{{"device_id", work}, {"hold", false}});
    standin().advance(std::chrono::milliseconds(60'000));
    // The one that came down is b.bin. The two failures are a.bin and Inner, which counts once and
    // not once for each of its three files.
    ASSERT_TRUE(toastSays("Downloaded 1, 2 did not come down"));
    // The refused folder stays, empty; the cancelled file left nothing, not even its temporary file.
    EXPECT_EQ(tree(local.path()), (QStringList{"Inner/", "b.bin"}));
}

TEST_F(FileTransfersTest, OneFolderComesDownWithItsWholeTreeEmptyFoldersIncluded) {
    mkdir("/sdcard/Tree");
    mkdir("/sdcard/Tree/Empty");
    fill("/sdcard/Tree/Full", 1);
    openFiles(work, "/sdcard");
    folderAnswer = local.path();
    clickRow("Tree");
    click(control("Download"));
    // The only file in the tree is Full/file_00000.txt, so the count is 1. The folders are made
    // but not counted.
    ASSERT_TRUE(toastSays("Downloaded 1 item to " + QDir::toNativeSeparators(local.path())));
    EXPECT_EQ(asked, QStringList{"Where should 1 item go?"});
    EXPECT_EQ(tree(local.path()), (QStringList{"Tree/", "Tree/Empty/", "Tree/Full/", "Tree/Full/file_00000.txt"}));
}

TEST_F(FileTransfersTest, OneFileGoesThroughTheSaveDialogAndADeclinedOneLeavesNoRow) {
    openFiles(work, "/sdcard/Download");
    // The local name differs from the phone's on purpose: the file must land where the dialog
    // said, while the toast and the row keep the name report.pdf.
    saveAnswer = local.filePath("mine.pdf");
    clickRow("report.pdf");
    press(Qt::Key_Return);
    ASSERT_TRUE(toastSays("report.pdf saved"));
    EXPECT_EQ(asked, QStringList{"Save report.pdf|report.pdf"});   // no folder picker
    EXPECT_EQ(QFileInfo(local.filePath("mine.pdf")).size(), 48'213);
    EXPECT_EQ(tree(local.path()), QStringList{"mine.pdf"});

    // An empty optional makes the next save dialog a declined one.
    saveAnswer.reset();
    clickRow("archive.tar.gz");
    press(Qt::Key_Return);
    ASSERT_TRUE(toastSays("archive.tar.gz not saved"));
    EXPECT_FALSE(line("archive.tar.gz"));
    EXPECT_TRUE(line("report.pdf"));
}

TEST_F(FileTransfersTest, ASaveOverAFileTheDialogAskedAboutReplacesItWhole) {
    openFiles(work, "/sdcard/Download");
    write(local.filePath("report.pdf"), "an older and much longer file than the new one would be, surely");
    saveAnswer = local.filePath("report.pdf");
    clickRow("report.pdf");
    press(Qt::Key_Return);
    ASSERT_TRUE(toastSays("report.pdf saved"));
    // The exact size shows that the new bytes replaced the old text and were not added to it. No
    // "report (1).pdf" appears either, because a path from the save dialog is used as it is.
    EXPECT_EQ(QFileInfo(local.filePath("report.pdf")).size(), 48'213);
    EXPECT_EQ(tree(local.path()), QStringList{"report.pdf"});
}

// Names come from the service and from phones others share: each lands directly in the folder.
TEST_F(FileTransfersTest, NamesFromThePhoneLandDirectlyInTheChosenFolder) {
    // The target is one level below the temporary folder, so a name that climbed out with "../"
    // would show up in the tree of local.path() checked at the end.
    const QString inside = local.filePath("inside");
    QDir().mkpath(inside);
    write(inside + "/notes.txt", "mine");
    // Slashes and backslashes become "_", and a bare ".." becomes "_" as a whole. The last pair
    // needs no cleaning but meets the file written above, so it gets a number.
    const std::pair<const char*, const char*> cases[] = {
        {"../evil.txt", ".._evil.txt"}, {"a/b.jpg", "a_b.jpg"}, {"..", "_"}, {"a\\b", "a_b"}, {"notes.txt", "notes (1).txt"}};
    // One PullRun serves all five pulls and adds up their results, which is why `saved` is 5 after
    // the loop.
    auto run = std::make_shared<PullRun>();
    for (const auto& [name, cleaned] : cases) {
        SCOPED_TRACE(name);
        // The path is the same each time and says what to fetch. Only the name changes, and the
        // local file name is made from it.
        const ApiFileEntry entry(QJsonObject{{"path", "/sdcard/Documents/notes.txt"}, {"name", name}, {"size", 1532}});
        // The qualifier is needed because the local variable `run` hides the function of that
        // name.
        test::run(pull(state, work, entry, inside, run));
        EXPECT_EQ(QFileInfo(inside + u'/' + QString::fromUtf8(cleaned)).size(), 1532);
    }
    EXPECT_EQ(run->saved, 5);
    EXPECT_EQ(tree(local.path()), (QStringList{"inside/", "inside/.._evil.txt", "inside/_", "inside/a_b", "inside/a_b.jpg",
                                               "inside/notes (1).txt", "inside/notes.txt"}));
    EXPECT_EQ(contents(inside + "/notes.txt"), "mine");
}

TEST_F(FileTransfersTest, ADownloadEndingEarlyOrRefusedLeavesNoFileAndNoTemporaryFile) {
    const ApiFileEntry entry(QJsonObject{{"path", "/sdcard/Download/report.pdf"}, {"name", "report.pdf"}, {"size", 48'213}});
    for (const bool early : {true, false}) {
        SCOPED_TRACE(early ? "ends early" : "refused");
        if (early) {
            standin().control("files", QJsonObject{{"device_id", work}, {"end_early", true}});
        } else {
            standin().control("files", QJsonObject{{"device_id", work}, {"end_early", false}});
            // The array holds a single answer, a 403 for the content request made by the pull
            // below.
            standin().script("GET", "/v1/devices/" + work + "/files/content",
                             QJsonArray{QJsonObject{{"status", 403},
                                                    {"body", QJsonObject{{"error", QJsonObject{{"code", "forbidden"}, {"message", "No."}}}}}}});
        }
        // A new PullRun for each pass, so `failed` is 1 both times and does not grow to 2.
        auto run = std::make_shared<PullRun>();
        test::run(pull(state, work, entry, local.path(), run));
        EXPECT_EQ(run->failed, 1);
        // tree() lists hidden entries too, so a temporary file left behind would make this fail.
        EXPECT_TRUE(tree(local.path()).isEmpty());
        const auto& rows = state.files().transfersFor(work);
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows.first()->state, TransferState::failed);
    }
}

TEST_F(FileTransfersTest, FreshNamesInAFolderSkipWhatIsThere) {
    write(local.filePath("photo.jpg"), "1");
    write(local.filePath("photo (1).jpg"), "2");
    QDir().mkpath(local.filePath("Camera"));
    // writeFreshFile moves the temporary file to its final name, so each call needs a new one. The
    // check at the end that .part is gone relies on this.
    const auto temporary = [&] {
        const QString path = local.filePath(".part");
        write(path, "new");
        return path;
    };
    EXPECT_EQ(writeFreshFile(local.path(), "photo.jpg", temporary()), local.filePath("photo (2).jpg"));
    EXPECT_EQ(writeFreshFile(local.path(), "archive.tar.gz", temporary()), local.filePath("archive.tar.gz"));
    // The number goes before the last extension only, so "archive.tar.gz" becomes "archive.tar
    // (1).gz".
    EXPECT_EQ(writeFreshFile(local.path(), "archive.tar.gz", temporary()), local.filePath("archive.tar (1).gz"));
    EXPECT_EQ(writeFreshFile(local.path(), ".nomedia", temporary()), local.filePath(".nomedia"));
    // A leading dot does not begin an extension, so the number goes at the end of the name.
    EXPECT_EQ(writeFreshFile(local.path(), ".nomedia", temporary()), local.filePath(".nomedia (1)"));
    EXPECT_EQ(writeFreshFile(local.path(), "Camera", temporary()), local.filePath("Camera (1)"));
    // Files and folders share one set of names: "Camera" is a folder and "Camera (1)" is the file
    // written just above, so the next free name is "Camera (2)".
    EXPECT_EQ(makeFreshDirectory(local.path(), "Camera"), local.filePath("Camera (2)"));
    EXPECT_EQ(makeFreshDirectory(local.path(), "README"), local.filePath("README"));
    EXPECT_EQ(makeFreshDirectory(local.path(), "README"), local.filePath("README (1)"));
    EXPECT_EQ(contents(local.filePath("photo.jpg")), "1");
    EXPECT_FALSE(QFile::exists(local.filePath(".part")));
}

TEST_F(FileTransfersTest, PhoneFolderNamesMakeOneFreshFolderDirectlyInside) {
    // Takes the name that ".." is cleaned to, so the first call has to move on to "_ (1)".
    QDir().mkpath(local.filePath("_"));
    EXPECT_EQ(makeFreshDirectory(local.path(), ".."), local.filePath("_ (1)"));
    EXPECT_EQ(makeFreshDirectory(local.path(), "a/b"), local.filePath("a_b"));
    // Cleans to "a_b" just as "a/b" did, and that folder now exists, hence the number.
    EXPECT_EQ(makeFreshDirectory(local.path(), "a\\b"), local.filePath("a_b (1)"));
    EXPECT_EQ(tree(local.path()), (QStringList{"_ (1)/", "_/", "a_b (1)/", "a_b/"}));
}

#ifdef Q_OS_UNIX
// A link at a name, even one pointing nowhere, is something there: nothing is written through it.
TEST_F(FileTransfersTest, ALinkLeftAtTheNameIsPassedOverAndItsTargetNeverMade) {
    QTemporaryDir elsewhere;
    // The target does not exist, so a plain exists() check, which follows links, would report the
    // name as free. Writing there would then create planted.pdf in the other folder.
    ASSERT_TRUE(QFile::link(elsewhere.filePath("planted.pdf"), local.filePath("report.pdf")));
    ASSERT_TRUE(QFile::link(elsewhere.filePath("planted"), local.filePath("Camera")));
    const ApiFileEntry entry(QJsonObject{{"path", "/sdcard/Download/report.pdf"}, {"name", "report.pdf"}, {"size", 48'213}});
    auto run = std::make_shared<PullRun>();
    test::run(pull(state, work, entry, local.path(), run));
    EXPECT_EQ(run->saved, 1);
    EXPECT_EQ(QFileInfo(local.filePath("report (1).pdf")).size(), 48'213);
    EXPECT_EQ(makeFreshDirectory(local.path(), "Camera"), local.filePath("Camera (1)"));
    EXPECT_TRUE(tree(elsewhere.path()).isEmpty());
    EXPECT_TRUE(QFileInfo(local.filePath("report.pdf")).isSymLink());
    EXPECT_TRUE(QFileInfo(local.filePath("Camera")).isSymLink());
    EXPECT_TRUE(QDir(local.path()).entryList({".rozorodive-download-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// The download's temporary file is private; a kept file, in a picked folder or where the save
// dialog said, is not.
TEST_F(FileTransfersTest, AKeptDownloadHasTheModeNewFilesGet) {
    // The mask can only be read by setting it, so it is changed to any value and put back at once.
    const mode_t mask = ::umask(027);
    ::umask(mask);
    const auto mode = [](const QString& path) {
        struct stat info {};
        // The mask 0777 drops the file type bits and keeps the permissions. A missing file gives
        // -1, which no real mode equals.
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    const ApiFileEntry entry(QJsonObject{{"path", "/sdcard/Download/report.pdf"}, {"name", "report.pdf"}, {"size", 48'213}});
    auto run = std::make_shared<PullRun>();
    test::run(pull(state, work, entry, local.path(), run));
    ASSERT_EQ(run->saved, 1);
    // New files ask for 0666 less the process's mask: with a mask of 022 that is 0644.
    EXPECT_EQ(mode(local.filePath("report.pdf")), int(0666 & ~mask));

    openFiles(work, "/sdcard/Download");
    // The save dialog is a second way to keep a file, so its result is checked separately from the
    // pull into a folder.
    saveAnswer = local.filePath("chosen.pdf");
    clickRow("report.pdf");
    press(Qt::Key_Return);
    ASSERT_TRUE(toastSays("report.pdf saved"));
    EXPECT_EQ(mode(local.filePath("chosen.pdf")), int(0666 & ~mask));
}
#endif

// ---- Uploads

TEST_F(FileTransfersTest, AFolderGoesUpWithItsTreeAndEachEndedUploadReloadsKeepingTheChoice) {
    write(local.filePath("Photos/2024/a.jpg"), "aaaa");
    write(local.filePath("Photos/b.jpg"), "bb");
    // The empty folder adds nothing to upload, so the toast below counts 2 items, a.jpg and b.jpg.
    QDir().mkpath(local.filePath("Photos/empty"));
    folderAnswer = local.filePath("Photos");
    openFiles(work, "/sdcard");
    // Counted after the folder is open, so that the difference at the end holds only the reloads
    // caused by the upload: 1 at the start and 2 for the files that ended.
    const qsizetype listedBefore = fileListings();
    screen->setFocus();
    click(control("Upload folder"));
    ASSERT_TRUE(toastSays("Uploading Photos, 2 items"));
    EXPECT_EQ(asked, QStringList{"Upload a folder"});
    ASSERT_TRUE(waitUntil([&] { return shownNames().contains("Photos") && panel()->summaryShown() == "Transfers"; }));
    const QJsonObject a = standin().control("files", QJsonObject{{"device_id", work}, {"path", "/sdcard/Photos/2024/a.jpg"}})["entry"].toObject();
    const QJsonObject b = standin().control("files", QJsonObject{{"device_id", work}, {"path", "/sdcard/Photos/b.jpg"}})["entry"].toObject();
    EXPECT_EQ(a["size"].toInt(), 4);
    // The hash proves that the bytes arrived intact, where a size would only show how many there
    // were.
    EXPECT_EQ(b["sha256"].toString(), QString::fromLatin1(QCryptographicHash::hash("bb", QCryptographicHash::Sha256).toHex()));
    // Once when it started and once for each upload that ended.
    ASSERT_TRUE(waitUntil([&] { return fileListings() - listedBefore == 3 && !screen->reading(); }));
}

#ifdef Q_OS_UNIX
// A pipe in the folder would hold its reader for ever; a backslash in a local name separates.
TEST_F(FileTransfersTest, AFolderUploadPassesOverPipesAndSplitsNamesAtBackslashes) {
    write(local.filePath("Photos/a.jpg"), "aaaa");
    // On Unix a backslash is an ordinary character in a file name, so this is one file, x\y.jpg,
    // in Photos. On the phone it becomes y.jpg in a folder x.
    write(local.filePath("Photos/x\\y.jpg"), "xy");
    ASSERT_EQ(::mkfifo(QFile::encodeName(local.filePath("Photos/pipe")).constData(), 0600), 0);
    folderAnswer = local.filePath("Photos");
    openFiles(work, "/sdcard");
    click(control("Upload folder"));
    ASSERT_TRUE(toastSays("Uploading Photos, 2 items"));
    ASSERT_TRUE(waitUntil([&] {
        const auto& rows = state.files().transfersFor(work);
        // The size is checked first because all_of is true for an empty list, and the wait would
        // then end before anything was queued.
        return rows.size() == 2 && std::ranges::all_of(rows, [](const auto& row) { return row->state == TransferState::done; }) &&
               !screen->loading();
    }));
    const auto entry = [&](const QString& path) {
        return standin().control("files", QJsonObject{{"device_id", work}, {"path", path}})["entry"].toObject();
    };
    EXPECT_EQ(entry("/sdcard/Photos/a.jpg")["size"].toInt(), 4);
    EXPECT_EQ(entry("/sdcard/Photos/x/y.jpg")["size"].toInt(), 2);
    EXPECT_TRUE(entry("/sdcard/Photos/pipe").isEmpty());
}
#endif

TEST_F(FileTransfersTest, AFolderWithOnlyEmptyFoldersQueuesNothing) {
    QDir().mkpath(local.filePath("Photos/one/two"));
    folderAnswer = local.filePath("Photos");
    openFiles(work, "/sdcard");
    click(control("Upload folder"));
    ASSERT_TRUE(toastSays("Photos is empty"));
    EXPECT_TRUE(state.files().transfersFor(work).isEmpty());
}

TEST_F(FileTransfersTest, PickedFilesGoUpIntoTheFolderShownAndTheChoiceStays) {
    write(local.filePath("one.txt"), "1");
    write(local.filePath("two.txt"), "22");
    write(local.filePath("three.txt"), "333");
    filesAnswer = {local.filePath("one.txt"), local.filePath("two.txt"), local.filePath("three.txt")};
    openFiles(work, "/sdcard/DCIM");
    // Held answers keep the three uploads running until the clock is moved on, which leaves time
    // to choose a row in between.
    standin().control("files", QJsonObject{{"device_id", work}, {"hold", true}});
    click(control("Upload"));
    ASSERT_TRUE(toastSays("Uploading 3 items to DCIM"));
    EXPECT_EQ(asked, QStringList{"Upload to Work phone"});
    // Chosen while the uploads run: each reload as one ends keeps the choice.
    waitListed();
    clickRow("Camera");
    standin().advance(std::chrono::milliseconds(60'000));
    ASSERT_TRUE(waitUntil([&] { return shownNames().contains("three.txt") && panel()->summaryShown() == "Transfers"; }));
    waitListed();
    EXPECT_EQ(chosenNames(), QStringList{"Camera"});
}

// ---- The transfers panel

TEST(TransfersPanelRules, TheSummaryCountsActiveTransfersAndThenFailures) {
    // Builds a transfer with just the fields these cases vary. The name matters only when a single
    // transfer is active, as the summary then shows it.
    const auto row = [](TransferState state, double progress, const char* name = "a.jpg") {
        auto made = std::make_shared<FileTransfer>();
        made->fileName = QString::fromUtf8(name);
        made->state = state;
        made->progress = progress;
        return made;
    };
    using S = TransferState;
    // While anything is in progress only those rows count: 0.2 and 0.6 average to 40%, and 0.5
    // beside a failed row stays 50%, not 25%. Failures are named, and shown as danger, once
    // nothing is active. Finished rows alone give the plain title.
    const struct {
        QList<std::shared_ptr<FileTransfer>> rows;
        const char* text;
        bool danger;
    } cases[] = {
        {{row(S::inProgress, 0.42, "clip.mp4")}, "clip.mp4 · 42%", false},
        {{row(S::inProgress, 0.2), row(S::inProgress, 0.6)}, "2 transfers · 40%", false},
        {{row(S::inProgress, 0.5), row(S::failed, 0)}, "a.jpg · 50%", false},
        {{row(S::done, 1), row(S::failed, 0)}, "1 transfer failed", true},
        {{row(S::failed, 0), row(S::failed, 0)}, "2 transfers failed", true},
        {{row(S::done, 1)}, "Transfers", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TransfersPanel::summaryText(c.rows), QString::fromUtf8(c.text));
        EXPECT_EQ(TransfersPanel::summaryInDanger(c.rows), c.danger);
    }
}

TEST_F(FileTransfersTest, ARunningDownloadShowsTheUploadArrowAboveAndItsOwnArrowInItsRow) {
    standin().control("files", QJsonObject{{"device_id", work}, {"hold", true}});
    openFiles(work, "/sdcard/Download");
    // The row is there while the answer is held, although the dialog will be declined: the dialog
    // is asked only after the download, which is why "not saved" comes once the clock moves.
    saveAnswer.reset();
    clickRow("report.pdf");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return panel() && panel()->isVisible() && line("report.pdf"); }));
    EXPECT_EQ(panel()->summaryIcon(), &AppIcons::upload);
    EXPECT_EQ(line("report.pdf")->leadingIcon(), &AppIcons::download);
    EXPECT_EQ(panel()->summary()->semanticLabel(), "Show transfers");
    click(panel()->summary());
    EXPECT_EQ(panel()->summary()->semanticLabel(), "Hide transfers");
    EXPECT_EQ(line("report.pdf")->action()->faceText(), "Cancel");
    EXPECT_EQ(line("report.pdf")->action()->accessibleName(), "Cancel report.pdf");
    standin().advance(std::chrono::milliseconds(60'000));
    ASSERT_TRUE(toastSays("report.pdf not saved"));
}

TEST_F(FileTransfersTest, TheSummaryOpensAndClosesFromTheKeyboard) {
    openFiles(work, "/sdcard");
    const TransferRow row = state.files().uploadToDevice(work, UploadSource::bytes("k.bin", "k"), "/sdcard");
    // The summary must be visible before it can take the focus, so the test waits for that as well
    // as for the upload.
    ASSERT_TRUE(waitUntil([&] { return row->state == TransferState::done && panel()->summary()->isVisible(); }));
    PressScale* summary = panel()->summary();
    summary->setFocus();
    QTest::keyClick(summary, Qt::Key_Space);
    EXPECT_TRUE(panel()->expanded());
    QTest::keyClick(summary, Qt::Key_Return);
    EXPECT_FALSE(panel()->expanded());
    // Key_Enter is the keypad's key and differs from Key_Return. Each of the three keys toggles,
    // so the panel goes open, closed, open.
    QTest::keyClick(summary, Qt::Key_Enter);
    EXPECT_TRUE(panel()->expanded());
}

TEST(TransfersPanelRows, AFailureWithoutAReasonSaysTransferFailed) {
    // No reason is set on the transfer, so the row has to fall back on its general text.
    auto failed = std::make_shared<FileTransfer>();
    failed->fileName = QStringLiteral("x.bin");
    failed->state = TransferState::failed;
    TransferLine line(failed, {}, {});
    line.refresh(false);
    EXPECT_EQ(line.detail(), "Transfer failed");
}

TEST_F(FileTransfersTest, AFailedTransferShowsInTheDangerColourAndRetries) {
    standin().script("POST", "/v1/devices/" + work + "/files", QJsonArray{QJsonObject{{"status", 500}, {"body", ""}}});
    openFiles(work, "/sdcard");
    const TransferRow row = state.files().uploadToDevice(work, UploadSource::bytes("x.bin", "xyz"), "/sdcard");
    ASSERT_TRUE(waitUntil([&] { return panel()->summaryShown() == "1 transfer failed"; }));
    EXPECT_EQ(panel()->summaryIcon(), &AppIcons::exclaim);
    EXPECT_EQ(panel()->summaryColor(), AppColors::error());
    panel()->setExpanded(true);
    ASSERT_TRUE(line("x.bin"));
    EXPECT_FALSE(line("x.bin")->detail().isEmpty());
    EXPECT_EQ(line("x.bin")->action()->faceText(), "Retry");
    EXPECT_EQ(line("x.bin")->action()->accessibleName(), "Retry x.bin");
    click(line("x.bin")->action());
    // The row held since the first try reaches done itself: a retry runs the same transfer again
    // and does not queue a second one.
    ASSERT_TRUE(waitUntil([&] { return row->state == TransferState::done && panel()->summaryShown() == "Transfers"; }));
    EXPECT_EQ(panel()->summaryIcon(), &AppIcons::check);
    EXPECT_FALSE(line("x.bin")->action());
    // The 3 B are the three bytes of "xyz".
    EXPECT_EQ(line("x.bin")->detail(), "3 B · to phone · just now");
}

}  // namespace
}  // namespace test

namespace test {
namespace {

TEST_F(FileTransfersTest, ManyRowsScrollWithinAThirdOfTheWindow) {
    openFiles(work, "/sdcard");
    QList<TransferRow> rows;
    for (int i = 0; i < 14; ++i)
        rows << state.files().uploadToDevice(work, UploadSource::bytes(QStringLiteral("f%1.bin").arg(i), "x"), "/sdcard/Download");
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(rows.begin(), rows.end(), [](const TransferRow& r) { return r->state == TransferState::done; });
    }));
    click(panel()->summary());
    ASSERT_TRUE(panel()->expanded());
    auto* scroll = panel()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll && scroll->isVisible());
    // The limit is cut down to a whole pixel and taken from the window's height, not from the
    // panel's.
    EXPECT_LE(scroll->height(), int(screen->window()->height() * TransfersPanel::listShare));
    // The content is taller than the area showing it, so the fourteen rows really do need to
    // scroll. With fewer rows the height limit might hold without being tested.
    EXPECT_GT(scroll->widget()->height(), scroll->height());
    EXPECT_EQ(panel()->lines().size(), 14);
    // The uploads were queued as f0.bin to f13.bin, so the last one queued comes first.
    EXPECT_EQ(panel()->lines().first()->name(), "f13.bin");   // newest first
}

}  // namespace
}  // namespace test
