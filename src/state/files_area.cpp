/*
 * Passes file operations on to the service and runs downloads and uploads as rows that change in
 * place while screens watch them. downloadFromDevice and uploadToDevice list a row, register a
 * retry for it and start a run. A run gets its control from startRun, settles the row through
 * finish, fail or remove, and gives the control up in endRun. Controls and retries are looked up
 * by the row's address, so the row is all that cancel and retry need to find them. Uploads share a
 * fixed number of slots through uploadTurn and uploadDone; downloads take none.
 */
#include "state/files_area.h"

#include "api/api_exception.h"
#include "api/rozorodive_api.h"
#include "api/transfer_control.h"
#include "records/api_file_entry.h"
#include "records/api_file_op_result.h"
#include "records/api_file_record.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "util/shared_completion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <algorithm>

namespace {

const QString downloadArea = QStringLiteral("files[download]");
const QString uploadArea = QStringLiteral("files[upload]");
const QString savePrefix = QStringLiteral("The file could not be saved");

// Removes the temporary file of a download on every way out.
struct TemporaryFile {
    // Empty until the file has been made, so a run that fails before that has nothing to remove.
    QString path;
    ~TemporaryFile() {
        // If the save has moved the file away, the removal finds nothing and has no effect.
        if (!path.isEmpty()) QFile::remove(path);
    }
};

double fraction(qint64 done, qint64 total) {
    // Without a usable total the bar stays at 0, and the division by zero is avoided. Otherwise 50
    // of 200 gives 0.25, and 250 of 200 is held at 1.
    if (total < 1) return 0;
    return std::clamp(double(done) / double(total), 0.0, 1.0);
}

}  // namespace

FilesArea::FilesArea(AppState& state) : state_(state) {}

FilesArea::~FilesArea() = default;

// ---- File operations

QCoro::Task<QList<ApiFileEntry>> FilesArea::listDeviceFiles(QString id, QString folder, std::shared_ptr<Cancellation> cancel) {
    // Arguments come by value because a coroutine can still be waiting when the caller's own
    // strings are gone.
    co_return co_await state_.api().listFiles(std::move(id), std::move(folder), std::move(cancel));
}

QCoro::Task<ApiFileEntry> FilesArea::renameDeviceFile(QString id, QString path, QString name) {
    co_return co_await state_.api().renameFile(std::move(id), std::move(path), std::move(name));
}

QCoro::Task<ApiFileOpResult> FilesArea::deleteDeviceFiles(QString id, QStringList paths) {
    co_return co_await state_.api().deleteFiles(std::move(id), std::move(paths));
}

QCoro::Task<> FilesArea::makeDeviceFolder(QString id, QString path) {
    co_await state_.api().makeFolder(std::move(id), std::move(path));
}

QCoro::Task<ApiFileOpResult> FilesArea::pasteDeviceFiles(QString id, QStringList paths, QString folder, bool cut) {
    if (cut) co_return co_await state_.api().moveFiles(std::move(id), std::move(paths), std::move(folder));
    // The file clipboard is left as it is, after a cut too; emptying it is a separate call to
    // setFileClipboard.
    co_return co_await state_.api().copyFiles(std::move(id), std::move(paths), std::move(folder));
}

void FilesArea::setFileClipboard(std::optional<FileClipboard> clipboard) {
    // No clipboard (std::nullopt) empties it. Listeners are told even when the content is the same
    // as before.
    clipboard_ = std::move(clipboard);
    state_.notifyListeners(StatePart::files);
}

// ---- Transfers

const QList<TransferRow>& FilesArea::transfersFor(const QString& id) { return transfersByPhone_[id]; }

// Readies the row for a first run or a retry, which reuses the row and so needs its state,
// progress and error set afresh. totalOf may replace the reported total before the fraction is
// taken.
FilesArea::Control FilesArea::startRun(const TransferRow& row, std::function<qint64(qint64 total)> totalOf) {
    auto control = std::make_shared<TransferControl>();
    // The callback holds the row, not the area: a run may report after the session ended.
    const auto guard = state_.lifeGuard();
    control->onProgress = [guard, row, totalOf = std::move(totalOf)](qint64 done, qint64 total) {
        row->progress = fraction(done, totalOf(total));
        if (guard) guard->notifyListeners(StatePart::files);
    };
    // Registered before the run first waits, so cancelTransfer finds a control as soon as the row
    // is in progress.
    transferControls_.insert(row.get(), control);
    row->state = TransferState::inProgress;
    row->progress = 0;
    row->error.reset();
    state_.notifyListeners(StatePart::files);
    return control;
}

void FilesArea::endRun(const TransferRow& row) {
    transferControls_.remove(row.get());
    state_.notifyListeners(StatePart::files);
}

void FilesArea::fail(const TransferRow& row, QString error) {
    row->state = TransferState::failed;
    row->error = std::move(error);
}

void FilesArea::finish(const TransferRow& row) {
    row->state = TransferState::done;
    // Set outright, because the reports may never have reached 1: with a total of 0 they leave the
    // row at 0.
    row->progress = 1;
    row->timeLabel = QStringLiteral("just now");
}

void FilesArea::remove(const QString& id, const TransferRow& row) {
    transferRetries_.remove(row.get());
    // Uses find rather than the index operator, which would create a list for a phone that has
    // none.
    const auto found = transfersByPhone_.find(id);
    if (found != transfersByPhone_.end()) found->second.removeAll(row);
}

QCoro::Task<DownloadOutcome> FilesArea::downloadFromDevice(QString id, ApiFileEntry entry, Save save,
                                                           QString temporaryFolder) {
    auto row = std::make_shared<FileTransfer>();
    row->fileName = entry.name();
    row->sizeLabel = Fmt::bytes(entry.size());
    row->direction = TransferDirection::fromPhone;
    row->path = entry.path();
    transfersByPhone_[id].prepend(row);
    // Registered before the first run, so that even an early failure can be retried. The function
    // shares ownership of the row, which keeps the address used as its key from being reused while
    // the entry exists. A retry's outcome shows only on the row, since the caller was answered by
    // the first run.
    transferRetries_.insert(row.get(), [this, id, row, entry, save, temporaryFolder] {
        detach(runDownload(id, row, entry, save, temporaryFolder), downloadArea);
    });
    state_.notifyListeners(StatePart::files);
    co_return co_await runDownload(std::move(id), std::move(row), std::move(entry), std::move(save),
                                   std::move(temporaryFolder));
}

QCoro::Task<DownloadOutcome> FilesArea::runDownload(QString id, TransferRow row, ApiFileEntry entry, Save save,
                                                    QString temporaryFolder) {
    // Taken before the first wait. After each wait, exists() tells whether the area's members may
    // still be touched; the plain test is stricter and can already fail while exists() holds.
    const auto guard = state_.lifeGuard();
    const qint64 size = entry.size();
    // Falls back on the listed size when no total is reported: with a listed size of 400, a report
    // of 100 of 0 becomes 100 of 400, or 0.25.
    const Control control = startRun(row, [size](qint64 total) { return total >= 1 ? total : size; });
    const auto ended = [&] {
        if (guard.exists()) endRun(row);
    };

    // Each run streams into a file of its own; the bytes are never held whole.
    TemporaryFile temporary;
    {
        // Hidden where the system hides by a leading dot; removed on every way out but a crash.
        const QString folder = temporaryFolder.isEmpty() ? QDir::tempPath() : temporaryFolder;
        QTemporaryFile made(QDir(folder).filePath(QStringLiteral(".rozorodive-download-XXXXXX.part")));
        // The QTemporaryFile object goes at the end of this block while its file must stay for the
        // download, so removal passes to TemporaryFile.
        made.setAutoRemove(false);
        if (!made.open()) {
            fail(row, savePrefix + QStringLiteral(": ") + made.errorString());
            ended();
            co_return DownloadOutcome::failed;
        }
        temporary.path = made.fileName();
    }

    try {
        co_await state_.api().downloadFile(id, entry.path(), control, DownloadSink::file(temporary.path));
    } catch (const ApiException& error) {
        if (!guard.exists()) co_return DownloadOutcome::failed;
        if (error.isCancelled()) {
            // A cancelled download is no failure: the row leaves the list and the caller gets the
            // same answer as when the user declines.
            remove(id, row);
            ended();
            co_return DownloadOutcome::declined;
        }
        fail(row, error.message());
        ended();
        co_return DownloadOutcome::failed;
    } catch (const LocalFileError& error) {
        if (!guard.exists()) co_return DownloadOutcome::failed;
        // The prefix marks trouble on this computer; the service's own messages are shown without
        // it.
        fail(row, savePrefix + QStringLiteral(": ") + error.message());
        ended();
        co_return DownloadOutcome::failed;
    } catch (...) {
        ended();
        throw;
    }
    // A state that went has nobody left to ask where the file goes.
    if (!guard) {
        ended();
        co_return DownloadOutcome::declined;
    }

    // Starts as failed, so the handlers below only have to mark the row before the shared ending.
    DownloadOutcome outcome = DownloadOutcome::failed;
    try {
        const bool placed = co_await save(temporary.path);
        // The file may have been placed although the state is gone, so the answer still reports it
        // while the row and the area are left alone.
        if (!guard.exists()) co_return placed ? DownloadOutcome::saved : DownloadOutcome::declined;
        if (control->isCancelled()) {
            // Cancelled while it was being saved: the row leaves rather than ending done.
            remove(id, row);
            // The answer follows what happened to the file, not the cancel: a file already placed
            // counts as saved.
            outcome = placed ? DownloadOutcome::saved : DownloadOutcome::declined;
        } else if (placed) {
            finish(row);
            outcome = DownloadOutcome::saved;
        } else {
            remove(id, row);
            outcome = DownloadOutcome::declined;
        }
    } catch (const LocalFileError& error) {
        if (!guard.exists()) co_return DownloadOutcome::failed;
        const QString message = error.message();
        // An empty message gives "The file could not be saved."; the message "Disk full" gives
        // "The file could not be saved: Disk full".
        fail(row, message.isEmpty() ? savePrefix + u'.' : savePrefix + QStringLiteral(": ") + message);
    } catch (const std::exception& error) {
        if (!guard.exists()) co_return DownloadOutcome::failed;
        const QString message = QString::fromUtf8(error.what());
        fail(row, message.isEmpty() ? savePrefix + u'.' : savePrefix + QStringLiteral(": ") + message);
    } catch (...) {
        if (!guard.exists()) co_return DownloadOutcome::failed;
        fail(row, savePrefix + u'.');
    }
    ended();
    co_return outcome;
}

TransferRow FilesArea::uploadToDevice(const QString& id, UploadSource source, const QString& folder) {
    QString into = folder;
    // Keeps the joined path from getting a double slash: "/sdcard/" and "/sdcard" both lead to
    // "/sdcard/a.txt" for a file named a.txt. Just one slash is taken off.
    if (into.endsWith(u'/')) into.chop(1);
    auto row = std::make_shared<FileTransfer>();
    row->fileName = source.name;
    row->sizeLabel = Fmt::bytes(source.sizeBytes);
    row->direction = TransferDirection::toPhone;
    row->path = into + u'/' + source.name;
    transfersByPhone_[id].prepend(row);
    // Copies the source, so this has to come before the source is moved into the run below.
    transferRetries_.insert(row.get(), [this, id, row, source] { detach(runUpload(id, row, source), uploadArea); });
    state_.notifyListeners(StatePart::files);
    // A QCoro task starts at once and runs to its first wait, so the row is already in progress
    // when it is returned, even if it still has to wait for a slot.
    detach(runUpload(id, row, std::move(source)), uploadArea);
    return row;
}

QCoro::Task<> FilesArea::runUpload(QString id, TransferRow row, UploadSource source) {
    const auto guard = state_.lifeGuard();
    // The control exists before the wait for a slot, so a waiting row can be cancelled too. Such a
    // run still takes its turn and then hands the cancelled control to uploadFile.
    const Control control = startRun(row, [](qint64 total) { return total; });
    try {
        co_await uploadTurn();
    } catch (const AbandonedWork&) {
        // No uploadDone here, because the wait ended without a slot being given.
        co_return;   // the state went while this upload waited
    }
    if (!guard.exists()) co_return;
    try {
        co_await state_.api().uploadFile(id, control, row->path, source);
        if (!guard.exists()) co_return;
        finish(row);
        // The phone's used storage is counted in units of bytesPerGb: 536870912 bytes add 0.5.
        if (guard) state_.phones().addStorageUsed(id, double(source.sizeBytes) / bytesPerGb);
    } catch (const ApiException& error) {
        if (!guard.exists()) co_return;
        if (error.isCancelled()) remove(id, row);
        else fail(row, error.message());
    } catch (...) {
        if (guard.exists()) {
            // The slot has to be given back before the exception goes on, or it would stay taken
            // and leave fewer for later uploads.
            uploadDone();
            endRun(row);
        }
        throw;
    }
    // Reached by done, failed and cancelled runs alike, so each slot taken is given back once.
    uploadDone();
    endRun(row);
}

QCoro::Task<> FilesArea::uploadTurn() {
    // Returning normally means the caller holds a slot and owes one uploadDone. With three
    // running, a fourth waits in the queue; when one of them ends, the fourth takes over its slot
    // and the count remains 3.
    if (uploadsRunning_ < uploadSlots) {
        ++uploadsRunning_;
        co_return;
    }
    auto waiter = std::make_shared<SharedCompletion<void>>();
    uploadQueue_.push_back(waiter);
    const QFuture<void> turn = waiter->future();
    co_await turn;
}

void FilesArea::uploadDone() {
    if (uploadQueue_.empty()) {
        uploadsRunning_ = std::max(0, uploadsRunning_ - 1);
        return;
    }
    // The slot passes to the first waiter; the count stays.
    const auto next = uploadQueue_.front();
    // Taken off the queue before it is completed, so the same waiter cannot be given a second
    // slot.
    uploadQueue_.pop_front();
    next->complete();
}

void FilesArea::retryTransfer(const TransferRow& row) {
    // startRun sets the row in progress straight away, so a second retry of the same failure stops
    // here.
    if (!row || row->state != TransferState::failed) return;
    // value() returns a copy, so the function outlasts its entry should that be removed while it
    // runs.
    const auto retry = transferRetries_.value(row.get());
    if (retry) retry();
}

void FilesArea::cancelTransfer(const QString& id, const TransferRow& row) {
    if (!row || row->state != TransferState::inProgress) return;
    if (const Control control = transferControls_.value(row.get())) {
        // This only asks the run to stop. The run removes the row itself once its wait ends, so
        // the row may stay listed for a moment.
        control->cancel();
        return;
    }
    remove(id, row);
    state_.notifyListeners(StatePart::files);
}

void FilesArea::dropTransferQueue() {
    // Nothing of this session may go on sending under the next one's account; cancelled runs
    // pass their slots on and end on rows no longer listed.
    const auto controls = transferControls_.values();
    // Works on a copied list, since a run that ends takes its control out of the hash. The entries
    // are left for the runs to remove.
    for (const Control& control : controls) control->cancel();
    // Emptied in place: views hold on to the lists.
    for (auto& [id, rows] : transfersByPhone_) rows.clear();
    // Also releases the rows and upload sources that the retry functions hold.
    transferRetries_.clear();
}

void FilesArea::forgetPhone(const QString& id) {
    // A phone that went takes its running work with it, as a sign-out does: cancelled runs end
    // on rows no longer listed.
    if (const auto found = transfersByPhone_.find(id); found != transfersByPhone_.end()) {
        for (const TransferRow& row : found->second) {
            if (const Control control = transferControls_.value(row.get())) control->cancel();
            // Has to come before the list is cleared, as the key is read from the listed row.
            transferRetries_.remove(row.get());
        }
        found->second.clear();
    }
    if (const auto found = apksByPhone_.find(id); found != apksByPhone_.end()) {
        for (const ApkRow& row : found->second) {
            if (const Control control = apkControls_.value(row.get())) control->cancel();
            // Without its source a forgotten row can no longer be retried.
            apkSources_.remove(row.get());
        }
        found->second.clear();
    }
}
