/*
 * Moves files between this computer and the open folder of the phone. Each way in starts with a
 * dialog or a request on life_, and the next step runs in the continuation with the answer.
 * Downloads of several entries go one after another through pullAll(), with a shared PullRun that
 * carries the stop condition and the counts. Uploads are handed over file by file, and their rows
 * are kept in watched_. These have to be in place before watchUploads() is called, which follows
 * the rows and loads the list again as they finish.
 */
#include "files/files_screen.h"

#include "api/upload_source.h"
#include "files/file_pull.h"
#include "platform/file_dialogs.h"
#include "records/api_file_entry.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/files_area.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/save_bytes.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace {

const QString transfersArea = QStringLiteral("files[transfers]");

// Entries of a local folder walked before the walk lets the event loop run.
constexpr int walkSlice = 256;

}  // namespace

// ---- Downloads

namespace {

// Pulls `entries` one after another while the run goes on and the state lives.
QCoro::Task<> pullAll(AppState& state, QString deviceId, std::vector<FileItem> entries, QString folder,
                      std::shared_ptr<PullRun> run) {
    const QPointer<AppState> alive(&state);
    for (const FileItem& item : entries) {
        // Asked before each entry, so a stopped run begins no further one. The state is a plain
        // reference here and must not be used once the pointer has gone null.
        if (!run->going() || !alive) co_return;
        co_await pull(state, deviceId, item.entry, folder, run);
    }
}

// The files under `base`, walked in slices: a large tree must not hold the window still. Ends
// early, with what it found, once `stop` is cancelled.
QCoro::Task<QStringList> walkFiles(QString base, std::shared_ptr<Cancellation> stop) {
    QStringList files;
    // Hidden files go along. Links are neither listed nor followed into folders, so a link to a
    // parent folder cannot make the walk endless.
    QDirIterator walk(base, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    int inSlice = 0;
    while (walk.hasNext()) {
        // Pipes, sockets and devices are not files to send: reading one could wait for ever.
        const QFileInfo found = walk.nextFileInfo();
        if (found.isFile()) files << found.filePath();
        // Counts every entry met, not just the files kept. With 600 entries the walk pauses after
        // 256 and 512 and runs through the last 88. The stop is read only at a pause, so up to a
        // slice may still pass after a cancel.
        if (++inSlice == walkSlice) {
            inSlice = 0;
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (stop->isCancelled()) co_return files;
        }
    }
    co_return files;
}

}  // namespace

void FilesScreen::download(const std::vector<FileItem>& entries) {
    if (entries.empty()) return;
    // A single file gets a save dialog with its name. A single folder goes the way of several
    // entries, into a folder the user picks.
    if (entries.size() == 1 && !entries.front().dir) {
        saveOne(entries.front());
        return;
    }
    downloadMany(entries);
}

void FilesScreen::downloadMany(std::vector<FileItem> entries) {
    const QString count = countText(int(entries.size()));
    life_.start(FileDialogs::pickFolder(this, QStringLiteral("Where should ") + count + QStringLiteral(" go?")), transfersArea,
                [this, count, entries = std::move(entries)](const std::optional<QString>& folder) {
                    if (!folder) return;
                    say(QStringLiteral("Downloading ") + count, &AppIcons::download, &AppColors::accent);
                    // Shared between the pulling task and the report after it, which reads the
                    // counts once the task has ended.
                    auto run = std::make_shared<PullRun>();
                    // Cancelled as the screen goes: the run stops there.
                    run->going = [gone = life_.cancellation()] { return !gone->isCancelled(); };
                    life_.start(pullAll(state(), deviceId_, entries, *folder, run), transfersArea, [this, run, folder = *folder] {
                        // One failure turns the message into a warning with both counts.
                        if (run->failed == 0) {
                            say(QStringLiteral("Downloaded ") + countText(run->saved) + QStringLiteral(" to ") +
                                QDir::toNativeSeparators(folder));
                        } else {
                            warn(QStringLiteral("Downloaded %1, %2 did not come down").arg(run->saved).arg(run->failed));
                        }
                    });
                });
}

void FilesScreen::saveOne(const FileItem& entry) {
    const QString name = entry.name;
    say(QStringLiteral("Downloading ") + name, &AppIcons::download, &AppColors::accent);
    // Called when the download has its temporary file, maybe after the screen has gone. So `gone`
    // is asked before window() touches the screen, and the name is a copy.
    FilesArea::Save save = [this, gone = life_.cancellation(), name](QString temporaryFile) -> QCoro::Task<bool> {
        // The dialog opens over the window of a screen still shown, else over none.
        QWidget* over = gone->isCancelled() ? nullptr : window();
        co_return co_await saveFileAs(over, temporaryFile, QStringLiteral("Save ") + name, name);
    };
    life_.start(state().files().downloadFromDevice(deviceId_, entry.entry, save), transfersArea, [this, name](DownloadOutcome outcome) {
        // Saved and declined are the two outcomes that get a message here; any other passes
        // without one.
        if (outcome == DownloadOutcome::saved) say(name + QStringLiteral(" saved"));
        else if (outcome == DownloadOutcome::declined) say(name + QStringLiteral(" not saved"), &AppIcons::close, &AppColors::textSecondary);
    });
}

// ---- Uploads

void FilesScreen::uploadFiles() {
    // The record may be missing, in which case the title says "phone" instead of a name.
    const RozorOdive* phone = state().phones().deviceOrNull(deviceId_);
    const QString title = QStringLiteral("Upload to ") + (phone ? phone->name : QStringLiteral("phone"));
    life_.start(FileDialogs::openFiles(this, title), transfersArea, [this](const QStringList& picked) {
        if (picked.isEmpty()) return;
        // Read once, so all picked files go to the same folder.
        const QString folder = path_;
        for (const QString& file : picked) {
            watched_.push_back(state().files().uploadToDevice(deviceId_, UploadSource::file(file), folder));
        }
        say(QStringLiteral("Uploading ") + countText(int(picked.size())) + QStringLiteral(" to ") + crumbsOf(folder).last().first,
            &AppIcons::upload, &AppColors::accent);
        watchUploads();
    });
}

void FilesScreen::uploadFolder() {
    life_.start(FileDialogs::pickFolder(this, QStringLiteral("Upload a folder")), transfersArea,
                [this](const std::optional<QString>& chosen) {
                    if (!chosen) return;
                    // Brought to plain slashes without a trailing one, because uploadWalked() cuts
                    // this text off the front of each path by its length.
                    const QString base = QDir::cleanPath(QDir::fromNativeSeparators(*chosen));
                    life_.start(walkFiles(base, life_.cancellation()), transfersArea,
                                [this, base](const QStringList& files) { uploadWalked(base, files); });
                });
}

void FilesScreen::uploadWalked(const QString& base, const QStringList& files) {
    // Either separator splits a local name: a backslash never reaches the phone inside one.
    const QStringList components = QString(base).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    // "/data/Pics" gives "Pics". A file system root has no components and is used as it stands.
    const QString name = components.isEmpty() ? base : components.last();
    if (files.isEmpty()) {
        warn(name + QStringLiteral(" is empty"));
        return;
    }
    const QString into = path_;
    for (const QString& file : files) {
        // With the base "/data/Pics", the file "/data/Pics/2024/a.jpg" leaves "2024" and "a.jpg".
        // The last part becomes the name, and the rest is added to the target: the open folder,
        // then "/Pics/2024".
        QStringList parts = file.mid(base.size()).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
        if (parts.isEmpty()) continue;
        const QString uploadName = parts.takeLast();
        QString folder = into + u'/' + name;
        for (const QString& part : parts) folder += u'/' + part;
        UploadSource source = UploadSource::file(file);
        // Set by hand, since the local file name may still hold a backslash that the split above
        // has taken apart.
        source.name = uploadName;
        watched_.push_back(state().files().uploadToDevice(deviceId_, std::move(source), folder));
    }
    say(QStringLiteral("Uploading ") + name + QStringLiteral(", ") + countText(int(files.size())), &AppIcons::upload,
        &AppColors::accent);
    watchUploads();
}

void FilesScreen::watchUploads() {
    // The uploads' rows move with the files part.
    if (!watching_)
        watching_ = connect(&state(), &AppState::changedIn, this, [this](const StateChange& change) {
            if (change.touches(StatePart::session | StatePart::files)) uploadsMoved();
        });
    load(selection_);
}

void FilesScreen::uploadsMoved() {
    // Drops the rows that are no longer in progress. Zero dropped means mere progress, and the
    // list is not loaded again for that: of three uploads, one finishing gives one load, its
    // percentages none.
    if (std::erase_if(watched_, [](const auto& row) { return row->state != TransferState::inProgress; }) == 0) return;
    if (watched_.empty()) {
        // The last row is gone, so the screen stops listening. The cleared handle lets the next
        // upload connect anew.
        disconnect(watching_);
        watching_ = {};
    }
    load(selection_);
}
