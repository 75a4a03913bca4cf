// The file area against the stand-in: listing and batch changes, the clipboard, and the
// transfer queue with its three upload slots, retry, cancel and streamed downloads.

#include "phones_fixture.h"

#include "api/download_sink.h"
#include "records/api_file_entry.h"
#include "records/api_file_op_result.h"
#include "state/files_area.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

using test::DevicesStandinTest;
using test::run;
using test::waitUntil;

namespace {

const QString work = QStringLiteral("ph-1001");   // online
const QString shop = QStringLiteral("ph-1002");   // offline

class FilesAreaTest : public DevicesStandinTest {
protected:
    // Downloads run in a temporary folder of the test's own, which nothing else writes to.
    void SetUp() override {
        DevicesStandinTest::SetUp();
        // The work phone has to be listed for its storage in use to be read and raised.
        run(state.phones().loadDevices());
        // Kept apart from the value, because qgetenv gives an empty result both for a variable
        // that is unset and for one set to nothing.
        hadTemp = qEnvironmentVariableIsSet("TMPDIR");
        oldTemp = qgetenv("TMPDIR");
        // On Unix, QDir::tempPath() follows TMPDIR, so leftovers() looks in this folder as well.
        qputenv("TMPDIR", temp.path().toLocal8Bit());
    }
    void TearDown() override {
        // The variable belongs to the whole process, so it is put back, or unset if it was not
        // there before.
        if (hadTemp) qputenv("TMPDIR", oldTemp);
        else qunsetenv("TMPDIR");
        DevicesStandinTest::TearDown();
    }
    FilesArea& files() { return state.files(); }

    QStringList names(const QString& folder) {
        QStringList out;
        for (const ApiFileEntry& entry : run(files().listDeviceFiles(work, folder))) out << entry.name();
        // Sorted, so the expectations do not depend on the order the phone lists its files in.
        out.sort();
        return out;
    }
    // Builds an entry without asking the phone, so a test can claim any size, even 0 for a file
    // that has content. The name is what follows the last slash.
    static ApiFileEntry entry(const QString& path, qint64 size) {
        return ApiFileEntry(QJsonObject{{"path", path}, {"name", path.section(u'/', -1)}, {"size", size}});
    }
    void hold() { standin().control("files", QJsonObject{{"device_id", work}, {"hold", true}}); }
    // Upload requests that reached the stand-in since the test began.
    qsizetype uploadsSent() { return requestsTo("POST", "/v1/devices/" + work + "/files").size(); }
    // A save step that copies the finished file into the test's folder.
    FilesArea::Save saveInto(const QString& path, QStringList* seen = nullptr) {
        // The coroutine reads path and seen from the lambda object, so the Save must live until
        // its task ends, and so must the list seen points to.
        return [path, seen](QString temporary) -> QCoro::Task<bool> {
            if (seen) *seen << temporary;
            // QFile::copy does not overwrite, so an older file at the target has to go first.
            QFile::remove(path);
            if (!QFile::copy(temporary, path)) throw LocalFileError(QStringLiteral("copy failed"));
            co_return true;
        };
    }
    // The names start with a dot, so without QDir::Hidden the list would be empty on Unix and the
    // checks would prove nothing.
    static QStringList leftovers() {
        return QDir(QDir::tempPath()).entryList({QStringLiteral(".rozorodive-download-*")}, QDir::Files | QDir::Hidden);
    }
    static QByteArray bytesOf(qint64 size) {
        QByteArray bytes(size, Qt::Uninitialized);
        // A pattern that moves on with every byte, so a repeated or missing piece changes the
        // content and not just the length.
        for (qint64 i = 0; i < size; ++i) bytes[i] = char((i * 7) % 256);
        return bytes;
    }

    // Saved files go here and the downloads' own temporary files into temp, so a saved file is
    // never counted as a leftover.
    QTemporaryDir folder;
    QTemporaryDir temp;
    QByteArray oldTemp;
    bool hadTemp = false;
};

// ---- File operations

TEST_F(FilesAreaTest, ListsAFolderAndItsRefusalsCarryTheServicesCodes) {
    EXPECT_EQ(names("/sdcard/Download"), (QStringList{"archive.tar.gz", "report.pdf"}));
    EXPECT_EQ(refusal(files().listDeviceFiles(work, "/sdcard/Android/data")).code(), "directory_too_large");
    EXPECT_EQ(refusal(files().listDeviceFiles(work, "/data")).code(), "invalid_path");
    // The screen's rule is on the text only; the phone refuses what leaves its storage.
    EXPECT_EQ(refusal(files().listDeviceFiles(work, "/sdcard/../data")).code(), "invalid_path");
    EXPECT_EQ(refusal(files().listDeviceFiles(work, "/sdcard/nothing")).code(), "file_not_found");
    // The folder exists on a running phone; here the refusal comes from the phone being offline.
    EXPECT_EQ(refusal(files().listDeviceFiles(shop, "/sdcard")).code(), "device_not_running");
}

TEST_F(FilesAreaTest, RenameMakeFolderCopyMoveAndDeleteReachThePhone) {
    // Takes the full old path but only a bare new name; the folder stays the same, and the
    // returned entry carries the new path.
    EXPECT_EQ(run(files().renameDeviceFile(work, "/sdcard/Download/report.pdf", "q1.pdf")).path(), "/sdcard/Download/q1.pdf");
    run(files().makeDeviceFolder(work, "/sdcard/Keep"));
    // The last argument is false for a copy, so q1.pdf is in both folders afterwards. With true on
    // the next line archive.tar.gz is moved and leaves Download.
    EXPECT_TRUE(run(files().pasteDeviceFiles(work, {"/sdcard/Download/q1.pdf"}, "/sdcard/Keep", false)).failed().isEmpty());
    EXPECT_TRUE(run(files().pasteDeviceFiles(work, {"/sdcard/Download/archive.tar.gz"}, "/sdcard/Keep", true)).failed().isEmpty());
    EXPECT_EQ(names("/sdcard/Keep"), (QStringList{"archive.tar.gz", "q1.pdf"}));
    EXPECT_EQ(names("/sdcard/Download"), (QStringList{"q1.pdf"}));
    // Deleting a folder takes the two files in it along.
    EXPECT_TRUE(run(files().deleteDeviceFiles(work, {"/sdcard/Keep"})).failed().isEmpty());
    EXPECT_FALSE(names("/sdcard").contains("Keep"));
}

TEST_F(FilesAreaTest, AMoveThatFailsInPartNamesTheFailedPathAndMovesTheRest) {
    // A failure in part does not throw. The call succeeds and the paths that failed are in the
    // result, so a caller has to look at failed().
    const ApiFileOpResult result = run(files().pasteDeviceFiles(
        work, {"/sdcard/Download/report.pdf", "/sdcard/Download/gone.txt", "/sdcard/Music/voice note.m4a"}, "/sdcard/Documents", true));
    ASSERT_EQ(result.failed().size(), 1);
    EXPECT_EQ(result.failed().first().path, "/sdcard/Download/gone.txt");
    EXPECT_EQ(result.failed().first().message, "No such file or folder.");
    // notes.txt was in the folder before; the other two are the paths that could be moved.
    EXPECT_EQ(names("/sdcard/Documents"), (QStringList{"notes.txt", "report.pdf", "voice note.m4a"}));
}

TEST_F(FilesAreaTest, TheClipboardIsOneValueThatNotifies) {
    const int before = notices;
    files().setFileClipboard(FileClipboard{work, {"/sdcard/a"}, true});
    EXPECT_EQ(notices, before + 1);
    ASSERT_TRUE(files().fileClipboard());
    EXPECT_TRUE(files().fileClipboard()->cut);
    files().setFileClipboard(std::nullopt);
    EXPECT_FALSE(files().fileClipboard());
}

// ---- Uploads

TEST_F(FilesAreaTest, AnUploadToAFolderWithATrailingSlashLandsBelowItAndIsKeptWhole) {
    const QByteArray bytes = bytesOf(200'000);
    const TransferRow row = files().uploadToDevice(work, UploadSource::bytes("a.jpg", bytes), "/sdcard/DCIM/");
    // The slash at the end of the folder is not doubled when the name is added.
    EXPECT_EQ(row->path, "/sdcard/DCIM/a.jpg");
    EXPECT_EQ(row->direction, TransferDirection::toPhone);
    // "now" is the label while the transfer runs; once it is done the label reads "just now".
    EXPECT_EQ(row->timeLabel, "now");
    EXPECT_EQ(files().transfersFor(work), QList<TransferRow>{row});
    ASSERT_TRUE(waitUntil([&] { return row->state != TransferState::inProgress; }));
    EXPECT_EQ(row->state, TransferState::done);
    EXPECT_EQ(row->progress, 1);
    EXPECT_EQ(row->timeLabel, "just now");
    const QJsonObject kept = standin().control("files", QJsonObject{{"device_id", work}, {"path", "/sdcard/DCIM/a.jpg"}})["entry"].toObject();
    EXPECT_EQ(kept["size"].toInteger(), 200'000);
    EXPECT_EQ(kept["sha256"].toString(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

TEST_F(FilesAreaTest, FiveUploadsSendThreeAtATimeAndACancelledWaiterGivesItsTurnOn) {
    hold();
    QList<TransferRow> rows;
    for (const char* name : {"a", "b", "c", "d", "e"})
        rows << files().uploadToDevice(work, UploadSource::bytes(name, bytesOf(1000)), "/sdcard/Download");
    // Three is the number of upload slots. a, b and c are sent and held; d and e wait without
    // having sent a request.
    ASSERT_TRUE(waitUntil([&] { return uploadsSent() == 3; }));
    // The last two wait in progress, at nothing.
    EXPECT_EQ(rows[3]->state, TransferState::inProgress);
    EXPECT_EQ(rows[3]->progress, 0);
    // Cancelling a waiting upload only marks it. The row stays until a slot comes free, finds it
    // cancelled and passes on to the next.
    files().cancelTransfer(work, rows[3]);
    EXPECT_TRUE(files().transfersFor(work).contains(rows[3]));   // until its turn comes

    standin().advance(std::chrono::milliseconds(1000));   // the first one ends
    // The slot that came free goes to d, which leaves without a request, and then to e, whose
    // request is the fourth. Both are awaited, since they happen in later turns of the loop.
    ASSERT_TRUE(waitUntil([&] { return uploadsSent() == 4 && !files().transfersFor(work).contains(rows[3]); }));
    // Whichever of the three reached the phone first ended; the other two still send.
    EXPECT_EQ(std::count_if(rows.begin(), rows.begin() + 3, [](const TransferRow& r) { return r->state == TransferState::done; }), 1);
    // Lets all the uploads that are still held end.
    standin().advance(std::chrono::milliseconds(60'000));
    ASSERT_TRUE(waitUntil([&] { return rows[4]->state == TransferState::done; }));
    EXPECT_EQ(uploadsSent(), 4);   // the cancelled one never went
    QStringList stored = names("/sdcard/Download");
    EXPECT_FALSE(stored.contains("d"));
    EXPECT_TRUE(stored.contains("e"));
}

TEST_F(FilesAreaTest, AFailedUploadRetriedKeepsItsOneRowAndItsPlace) {
    const QString path = "/v1/devices/" + work + "/files";
    // Two refusals serve the first attempt and the first retry; the second retry meets the
    // ordinary answer.
    standin().script("POST", path, QJsonArray{error(507, "storage_full"), error(507, "storage_full")});
    const TransferRow row = files().uploadToDevice(work, UploadSource::bytes("f.bin", bytesOf(10)), "/sdcard");
    ASSERT_TRUE(waitUntil([&] { return row->state == TransferState::failed; }));
    // This is the message error() puts into each scripted refusal.
    EXPECT_EQ(row->error, "refused");
    files().retryTransfer(row);
    // The count is needed beside the state: the row was failed already before the retry, and only
    // the second request shows that this is the new failure.
    ASSERT_TRUE(waitUntil([&] { return row->state == TransferState::failed && uploadsSent() == 2; }));
    files().retryTransfer(row);
    ASSERT_TRUE(waitUntil([&] { return row->state == TransferState::done; }));
    // A retried transfer keeps its row, unlike an APK install, where a retry makes a new one.
    EXPECT_EQ(files().transfersFor(work), QList<TransferRow>{row});
    EXPECT_FALSE(row->error);
    // Done rows are neither retried nor cancelled.
    files().retryTransfer(row);
    files().cancelTransfer(work, row);
    // Two failed attempts and the good one; the retry of the finished row adds none.
    EXPECT_EQ(uploadsSent(), 3);
    EXPECT_EQ(files().transfersFor(work).size(), 1);
}

TEST_F(FilesAreaTest, AFinishedUploadRaisesTheStorageInUseUpToThePlansStorage) {
    RozorOdive& phone = state.at(work);
    const double cap = phone.plan.storageGb;
    phone.storageUsedGb = 3;
    // 536,870,912 bytes are half a GB, so 3 becomes 3.5.
    state.phones().addStorageUsed(work, 536'870'912 / FilesArea::bytesPerGb);
    EXPECT_DOUBLE_EQ(phone.storageUsedGb, 3.5);
    // Leaves room for 0.0001 GB. The 1 MiB file below is about 0.00098 GB, so the sum would pass
    // the plan's storage and is held at it.
    phone.storageUsedGb = cap - 0.0001;
    const TransferRow row = files().uploadToDevice(work, UploadSource::bytes("big.bin", bytesOf(1 << 20)), "/sdcard");
    ASSERT_TRUE(waitUntil([&] { return row->state == TransferState::done; }));
    EXPECT_DOUBLE_EQ(phone.storageUsedGb, cap);
}

// ---- Downloads

TEST_F(FilesAreaTest, ADownloadWhoseTokenIsRefusedOnceEndsWithExactlyTheFilesBytes) {
    const QByteArray bytes = bytesOf(300'000);
    const TransferRow up = files().uploadToDevice(work, UploadSource::bytes("clip.bin", bytes), "/sdcard/Download");
    ASSERT_TRUE(waitUntil([&] { return up->state == TransferState::done; }));
    // One refusal: the first content request gets the 401 and the repeated one gets the file.
    standin().script("GET", "/v1/devices/" + work + "/files/content", QJsonArray{error(401, "unauthorized")});
    const QString target = folder.filePath("clip.bin");
    QStringList temporaries;

    const DownloadOutcome outcome =
        run(files().downloadFromDevice(work, entry("/sdcard/Download/clip.bin", 300'000), saveInto(target, &temporaries)));

    EXPECT_EQ(outcome, DownloadOutcome::saved);
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Compared whole, since bytes of the refusal's body in front of the content, or a part written
    // twice, would show only here.
    EXPECT_TRUE(saved.readAll() == bytes);
    // The refused request and its repeat.
    EXPECT_EQ(requestsTo("GET", "/v1/devices/" + work + "/files/content").size(), 2);
    // The newest row comes first, so this is the download and not the upload that prepared it.
    const TransferRow row = files().transfersFor(work).first();
    EXPECT_EQ(row->state, TransferState::done);
    EXPECT_EQ(row->direction, TransferDirection::fromPhone);
    EXPECT_EQ(row->progress, 1);
    // The save step ran once, in spite of the repeated request.
    ASSERT_EQ(temporaries.size(), 1);
    EXPECT_FALSE(QFile::exists(temporaries.first()));   // placed, then the temporary file went
}

TEST_F(FilesAreaTest, ACancelledDownloadLeavesNoRowAndNoTemporaryFile) {
    const QStringList before = leftovers();
    hold();
    bool finished = false;
    // Starts as the opposite of the expected outcome, so the check below cannot pass on the
    // initial value.
    DownloadOutcome outcome = DownloadOutcome::saved;
    // The coroutine uses its captures through this lambda, so the lambda has to outlive the run;
    // the wait for finished sees to that.
    auto download = [&]() -> QCoro::Task<> {
        outcome = co_await files().downloadFromDevice(work, entry("/sdcard/Download/report.pdf", 48'213),
                                                      saveInto(folder.filePath("r.pdf")));
        finished = true;
    };
    auto running = download();
    // Cancelling only after the request has arrived makes sure that a running download is stopped,
    // with its temporary file open.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("GET", "/v1/devices/" + work + "/files/content").size() == 1; }));
    EXPECT_EQ(leftovers().size(), before.size() + 1);   // the run's own file, empty so far
    files().cancelTransfer(work, files().transfersFor(work).first());
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    // The caller sees a cancelled download as declined, the same as when the save step says no.
    EXPECT_EQ(outcome, DownloadOutcome::declined);
    EXPECT_TRUE(files().transfersFor(work).isEmpty());
    EXPECT_EQ(leftovers(), before);
}

TEST_F(FilesAreaTest, WithoutALengthAndWithoutASizeTheProgressStaysAtNothing) {
    // No length in the answer and a size of 0 in the entry leave the area no total to work out a
    // share from.
    standin().control("files", QJsonObject{{"device_id", work}, {"no_length", true}});
    QList<double> seen;
    QObject::connect(&state, &AppState::changed, &state, [&] {
        const auto rows = files().transfersFor(work);
        // Only rows in progress are looked at, because a finished one jumps to 1.
        if (!rows.isEmpty() && rows.first()->state == TransferState::inProgress) seen << rows.first()->progress;
    });
    EXPECT_EQ(run(files().downloadFromDevice(work, entry("/sdcard/Download/report.pdf", 0), saveInto(folder.filePath("r.pdf")))),
              DownloadOutcome::saved);
    // all_of is true for an empty list, so there must be at least one value.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](double p) { return p == 0; }));
    // Unknown progress does not harm the content: the file is saved whole.
    EXPECT_EQ(QFileInfo(folder.filePath("r.pdf")).size(), 48'213);
}

TEST_F(FilesAreaTest, ADownloadThatEndsEarlyFailsAsTheNetworksFault) {
    standin().control("files", QJsonObject{{"device_id", work}, {"end_early", true}});
    EXPECT_EQ(run(files().downloadFromDevice(work, entry("/sdcard/Download/report.pdf", 48'213), saveInto(folder.filePath("r.pdf")))),
              DownloadOutcome::failed);
    // A failed download stays listed with its error, while a cancelled one leaves no row.
    const TransferRow row = files().transfersFor(work).first();
    EXPECT_EQ(row->state, TransferState::failed);
    EXPECT_EQ(row->error, "Could not reach Orvane Cloud. Check your connection.");
}

struct SaveCase {
    const char* what;
    std::function<QCoro::Task<bool>(QString)> save;
    // listed tells whether the newest row should be report.pdf with exactly this error; a declined
    // save leaves no such row.
    DownloadOutcome outcome;
    bool listed;
    std::optional<QString> error;
};

TEST_F(FilesAreaTest, TheSaveStepDecidesTheOutcome) {
    const SaveCase cases[] = {
        {"declined", [](QString) -> QCoro::Task<bool> { co_return false; }, DownloadOutcome::declined, false, std::nullopt},
        {"a file-system failure",
         [](QString) -> QCoro::Task<bool> {
             throw LocalFileError(QStringLiteral("Permission denied"));
             // Never reached, but the co_return is what makes the lambda a coroutine. Without it
             // the exception would leave the call itself instead of being carried by the task.
             co_return true;
         },
         DownloadOutcome::failed, true, QStringLiteral("The file could not be saved: Permission denied")},
        {"another failure",
         [](QString) -> QCoro::Task<bool> {
             throw std::runtime_error("odd");
             co_return true;
         },
         DownloadOutcome::failed, true, QStringLiteral("The file could not be saved: odd")},
        {"a failure without a message",
         [](QString) -> QCoro::Task<bool> {
             // An empty message gives the plain sentence, without a colon and nothing behind it.
             throw LocalFileError(QString());
             co_return true;
         },
         DownloadOutcome::failed, true, QStringLiteral("The file could not be saved.")},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = leftovers();
        const DownloadOutcome outcome = run(files().downloadFromDevice(work, entry("/sdcard/Download/report.pdf", 48'213), c.save));
        EXPECT_EQ(outcome, c.outcome);
        const QList<TransferRow> rows = files().transfersFor(work);
        EXPECT_EQ(!rows.isEmpty() && rows.first()->fileName == "report.pdf" && rows.first()->error == c.error, c.listed);
        // The temporary file is removed whichever way the save step ends, by throwing too.
        EXPECT_EQ(leftovers(), before);
    }
}

TEST_F(FilesAreaTest, ADownloadCancelledWhileItIsSavedDoesNotEndDone) {
    FilesArea* area = &files();
    for (const bool placed : {false, true}) {
        SCOPED_TRACE(placed);
        std::optional<TransferState> during;
        // The save step cancels its own download, which puts the cancel exactly between the last
        // byte and the end of the save.
        const FilesArea::Save save = [area, placed, &during](QString) -> QCoro::Task<bool> {
            const TransferRow row = area->transfersFor(work).first();
            area->cancelTransfer(work, row);
            // The cancel does not change the state at once; the run settles the row when the save
            // step returns.
            during = row->state;
            co_return placed;
        };
        // The outcome tells what became of the file: once it is placed it counts as saved,
        // cancelled or not. The row goes in both cases.
        EXPECT_EQ(run(files().downloadFromDevice(work, entry("/sdcard/Download/report.pdf", 48'213), save)),
                  placed ? DownloadOutcome::saved : DownloadOutcome::declined);
        EXPECT_EQ(during, TransferState::inProgress);
        EXPECT_TRUE(files().transfersFor(work).isEmpty());
    }
}

TEST_F(FilesAreaTest, APhonesTransferListIsOneListForTheAreasLife) {
    // The address is kept on purpose. Callers may hold on to the list, so later changes have to
    // happen inside it and not replace it.
    const QList<TransferRow>* list = &files().transfersFor(work);
    EXPECT_TRUE(list->isEmpty());
    const TransferRow row = files().uploadToDevice(work, UploadSource::bytes("f.bin", bytesOf(10)), "/sdcard");
    EXPECT_EQ(&files().transfersFor(work), list);
    EXPECT_EQ(*list, QList<TransferRow>{row});
    ASSERT_TRUE(waitUntil([&] { return row->state == TransferState::done; }));
    // Dropping the queue empties the list but keeps the list object, so the pointer stays good.
    files().dropTransferQueue();
    EXPECT_EQ(&files().transfersFor(work), list);
    EXPECT_TRUE(list->isEmpty());
}

// ---- Session

TEST_F(FilesAreaTest, SigningOutEmptiesTheListsAndStopsWhatRuns) {
    hold();
    const TransferRow row = files().uploadToDevice(work, UploadSource::bytes("s.bin", bytesOf(1000)), "/sdcard");
    // The sign-out must meet a request that is under way, not one that has yet to start.
    ASSERT_TRUE(waitUntil([&] { return uploadsSent() == 1; }));
    run(state.signOutApp(true));
    EXPECT_TRUE(files().transfersFor(work).isEmpty());
    EXPECT_FALSE(row->error);   // stopped, not failed
    // The aborted request ends its run a few turns of the loop later; then nothing else holds the row.
    EXPECT_TRUE(waitUntil([&] { return row.use_count() == 1; }));
}

TEST_F(FilesAreaTest, AForgottenPhoneTakesItsRunningTransfersWithIt) {
    hold();
    const TransferRow gone = files().uploadToDevice(work, UploadSource::bytes("g.bin", bytesOf(1000)), "/sdcard");
    const TransferRow other = files().uploadToDevice(shop, UploadSource::bytes("o.bin", bytesOf(1000)), "/sdcard");
    ASSERT_TRUE(waitUntil([&] { return uploadsSent() == 1; }));
    // Only this phone's transfers are stopped; the row of the other phone stays listed and runs
    // on.
    state.phones().forget(work);
    EXPECT_TRUE(files().transfersFor(work).isEmpty());
    EXPECT_EQ(files().transfersFor(shop), QList<TransferRow>{other});
    EXPECT_TRUE(waitUntil([&] { return gone.use_count() == 1; }));
    EXPECT_FALSE(gone->error);   // stopped, not failed
    // The area no longer knows the row, so the retry does nothing and the count stays at one.
    files().retryTransfer(gone);
    EXPECT_EQ(uploadsSent(), 1);
    // The hold was set for the first phone only, so this transfer ends by itself; how it ends does
    // not matter here.
    EXPECT_TRUE(waitUntil([&] { return other->state != TransferState::inProgress; }));
}

}  // namespace
