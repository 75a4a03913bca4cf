/*
 * Uploads APK files to phones and has them installed, each in a background run that reports on a
 * row. installApkFromSource lists the row, keeps a copy of its source and starts runApkInstall,
 * which takes the row from uploading through installing to installed or failed. Retrying looks up
 * the kept source and starts again with a new row. These runs do not wait for the upload slots
 * that other transfers share.
 */
#include "state/files_area.h"

#include "api/api_exception.h"
#include "api/rozorodive_api.h"
#include "api/transfer_control.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "util/detach.h"
#include "util/fmt.h"

#include <algorithm>

namespace {

const QString apkArea = QStringLiteral("files[apk]");

}  // namespace

// std::map never moves its entries when others are added, so the returned reference stays good.
const QList<ApkRow>& FilesArea::apksFor(const QString& id) { return apksByPhone_[id]; }

ApkRow FilesArea::installApkFromSource(const QString& id, UploadSource source) {
    auto row = std::make_shared<ApkInstall>();
    row->fileName = source.name;
    row->sizeLabel = Fmt::bytes(source.sizeBytes);
    row->state = ApkState::uploading;
    row->progress = 0;
    row->timeLabel = QStringLiteral("just now");
    apksByPhone_[id].prepend(row);
    // Copied here before the last use moves the source into the run.
    apkSources_.insert(row.get(), source);
    state_.notifyListeners(StatePart::files);
    detach(runApkInstall(id, row, std::move(source)), apkArea);
    return row;
}

QCoro::Task<> FilesArea::runApkInstall(QString id, ApkRow row, UploadSource source) {
    const auto guard = state_.lifeGuard();
    auto control = std::make_shared<TransferControl>();
    // The callback holds the row, not the area: a run may report after the session ended.
    control->onProgress = [guard, row](qint64 sent, qint64 total) {
        row->progress = total < 1 ? 0.0 : std::clamp(double(sent) / double(total), 0.0, 1.0);
        // Once all bytes are sent, say 1000 of 1000, what remains is the install. Only an
        // uploading row moves on, so a late report cannot pull a finished one back.
        if (total > 0 && sent >= total && row->state == ApkState::uploading) row->state = ApkState::installing;
        if (guard) guard->notifyListeners(StatePart::files);
    };
    apkControls_.insert(row.get(), control);
    const auto ended = [&] {
        apkControls_.remove(row.get());
        state_.notifyListeners(StatePart::files);
    };
    try {
        co_await state_.api().installApk(id, control, source);
        if (!guard.exists()) co_return;
        row->state = ApkState::installed;
        row->progress = 1;
        row->timeLabel = QStringLiteral("just now");
        // Rows dropped with the session or the phone are not announced.
        const bool listed = apksByPhone_.count(id) && apksByPhone_[id].contains(row);
        // The storage and the signal also depend on the phone still being known to the phones
        // area.
        if (guard && listed && state_.phones().deviceOrNull(id)) {
            state_.phones().addStorageUsed(id, double(source.sizeBytes) / bytesPerGb);
            emit apkInstalled(id, row->fileName);
        }
    } catch (const ApiException& error) {
        if (!guard.exists()) co_return;
        if (error.isCancelled()) {
            removeApk(id, row);
        } else {
            row->state = ApkState::failed;
            // An empty message is stored as no error text; the failed state alone then tells the
            // outcome.
            row->error = error.message().isEmpty() ? std::nullopt : std::optional<QString>(error.message());
        }
    } catch (...) {
        if (guard.exists()) ended();
        throw;
    }
    ended();
}

ApkRow FilesArea::retryApkInstall(const QString& id, const ApkRow& row) {
    if (!row) return {};
    const auto found = apkSources_.constFind(row.get());
    if (found == apkSources_.constEnd()) return {};
    // Makes a new row and leaves the old one listed. The source is passed by value, so the
    // insertion into apkSources_ does not disturb it.
    return installApkFromSource(id, *found);
}

bool FilesArea::cancelApkInstall(const QString& id, const ApkRow& row) {
    // An installing row is refused, because its bytes have all been sent.
    if (!row || (row->state != ApkState::uploading && row->state != ApkState::queued)) return false;
    if (const Control control = apkControls_.value(row.get())) {
        // The row leaves later, when the run sees the cancellation and calls removeApk.
        control->cancel();
        return true;
    }
    removeApk(id, row);
    state_.notifyListeners(StatePart::files);
    return true;
}

void FilesArea::removeApk(const QString& id, const ApkRow& row) {
    apkSources_.remove(row.get());
    const auto found = apksByPhone_.find(id);
    if (found != apksByPhone_.end()) found->second.removeAll(row);
}

void FilesArea::dropInstallQueue() {
    // Nothing of this session may go on sending under the next one's account.
    const auto controls = apkControls_.values();
    // Iterates over a copy, because ending runs remove their controls from the hash.
    for (const Control& control : controls) control->cancel();
    for (auto& [id, rows] : apksByPhone_) rows.clear();
    apkSources_.clear();
}
