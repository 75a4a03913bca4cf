#pragma once

#include "api/download_sink.h"
#include "api/upload_source.h"
#include "models/apk_install.h"
#include "models/file_clipboard.h"
#include "models/file_transfer.h"
#include "state/state_area.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class ApiFileEntry;
class ApiFileOpResult;
class AppState;
class Cancellation;
class TransferControl;
template <typename T>
class SharedCompletion;

// How a download to the computer ended.
enum class DownloadOutcome { saved, declined, failed };

// A transfer row: shared, because controls, retries and the screens that watch it all mean this
// one row, which changes in place.
using TransferRow = std::shared_ptr<FileTransfer>;
// An APK install row, shared in the same way.
using ApkRow = std::shared_ptr<ApkInstall>;

// Files on the phones: the listing and batch operations (thin passes to the service), the
// process's one file clipboard, and each phone's transfers with progress, cancel and retry.
// At most three uploads send at once; the rest wait their turn in the order they started.
class FilesArea final : public QObject, public StateArea {
    Q_OBJECT
public:
    static constexpr int uploadSlots = 3;
    static constexpr double bytesPerGb = 1073741824.0;

    explicit FilesArea(AppState& state);
    ~FilesArea() override;

    // ---- File operations: the service's refusals reach the caller unchanged

    // Fails "cancelled" once `cancel` is.
    QCoro::Task<QList<ApiFileEntry>> listDeviceFiles(QString id, QString folder, std::shared_ptr<Cancellation> cancel = {});
    QCoro::Task<ApiFileEntry> renameDeviceFile(QString id, QString path, QString name);
    QCoro::Task<ApiFileOpResult> deleteDeviceFiles(QString id, QStringList paths);
    QCoro::Task<> makeDeviceFolder(QString id, QString path);
    // Moves when `cut`, else copies, into `folder`.
    QCoro::Task<ApiFileOpResult> pasteDeviceFiles(QString id, QStringList paths, QString folder, bool cut);

    const std::optional<FileClipboard>& fileClipboard() const { return clipboard_; }
    void setFileClipboard(std::optional<FileClipboard> clipboard);

    // ---- Transfers

    // The phone's rows, newest first: one list per phone for the area's life, made empty on
    // first asking, so a view may hold on to it.
    const QList<TransferRow>& transfersFor(const QString& id);

    // Places a finished download: given the temporary file holding exactly the file's bytes, it
    // moves or copies it where the user wants it and answers true, answers false when the user
    // declines, or throws (a LocalFileError carries the system's message). The temporary file
    // is removed afterwards whatever it answers.
    // The temporary file lives in `temporaryFolder` when one is given (the folder it is bound
    // for, so that placing it is a rename on one volume), else in the system's.
    using Save = std::function<QCoro::Task<bool>(QString temporaryFile)>;
    QCoro::Task<DownloadOutcome> downloadFromDevice(QString id, ApiFileEntry entry, Save save,
                                                    QString temporaryFolder = {});
    // The row at once; the upload runs in the background, waiting for a slot.
    TransferRow uploadToDevice(const QString& id, UploadSource source, const QString& folder);
    // A failed row runs again in place; any other is left alone.
    void retryTransfer(const TransferRow& row);
    // A row in progress stops: its request is aborted (or never sent) and the row leaves.
    void cancelTransfer(const QString& id, const TransferRow& row);

    // The session ended: every run is cancelled and every list emptied. Does not notify.
    void dropTransferQueue();

    // ---- APK installs (files_area_apk.cpp)

    // The phone's installs, newest first: one list per phone, as transfersFor.
    const QList<ApkRow>& apksFor(const QString& id);
    // The row at once, uploading; the upload and install run in the background.
    ApkRow installApkFromSource(const QString& id, UploadSource source);
    // A new attempt with the same file at the head of the list, or none when no file is held.
    ApkRow retryApkInstall(const QString& id, const ApkRow& row);
    // True when the row was uploading or queued and is now stopping (it then leaves the list).
    bool cancelApkInstall(const QString& id, const ApkRow& row);
    // The session ended: every install run is cancelled and every list emptied. Does not notify.
    void dropInstallQueue();
    void forgetPhone(const QString& id) override;

signals:
    // Once per install that succeeded on a phone still in the account: the in-app
    // notification "APK installed" goes to the notification list from it.
    void apkInstalled(const QString& deviceId, const QString& fileName);

private:
    using Control = std::shared_ptr<TransferControl>;

    QCoro::Task<DownloadOutcome> runDownload(QString id, TransferRow row, ApiFileEntry entry, Save save,
                                             QString temporaryFolder);
    QCoro::Task<> runUpload(QString id, TransferRow row, UploadSource source);
    QCoro::Task<> runApkInstall(QString id, ApkRow row, UploadSource source);
    void removeApk(const QString& id, const ApkRow& row);
    QCoro::Task<> uploadTurn();
    void uploadDone();

    Control startRun(const TransferRow& row, std::function<qint64(qint64 total)> totalOf);
    void endRun(const TransferRow& row);
    void fail(const TransferRow& row, QString error);
    void finish(const TransferRow& row);
    void remove(const QString& id, const TransferRow& row);

    AppState& state_;
    std::optional<FileClipboard> clipboard_;
    std::map<QString, QList<TransferRow>> transfersByPhone_;
    QHash<const FileTransfer*, Control> transferControls_;
    QHash<const FileTransfer*, std::function<void()>> transferRetries_;
    std::map<QString, QList<ApkRow>> apksByPhone_;
    QHash<const ApkInstall*, Control> apkControls_;
    QHash<const ApkInstall*, UploadSource> apkSources_;
    int uploadsRunning_ = 0;
    std::deque<std::shared_ptr<SharedCompletion<void>>> uploadQueue_;
};
