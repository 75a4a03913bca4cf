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
#include "util/detach.h"
#include "widgets/save_bytes.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace {

const QString transfersArea = QStringLiteral("files[transfers]");

// Entries of a local folder walked before the walk lets the event loop run.
constexpr int walkSlice = 256;

}  // namespace

// ---- Downloads

void FilesScreen::download(const std::vector<FileItem>& entries) {
    if (entries.empty()) return;
    if (entries.size() == 1 && !entries.front().dir) {
        detach(saveOne(entries.front()), transfersArea);
        return;
    }
    detach(downloadMany(entries), transfersArea);
}

QCoro::Task<> FilesScreen::downloadMany(std::vector<FileItem> entries) {
    QPointer<FilesScreen> self(this);
    const QString count = countText(int(entries.size()));
    const std::optional<QString> folder =
        co_await FileDialogs::pickFolder(this, QStringLiteral("Where should ") + count + QStringLiteral(" go?"));
    if (!folder || !self) co_return;
    say(QStringLiteral("Downloading ") + count, &AppIcons::download, &AppColors::accent);
    AppState& state = this->state();
    const QPointer<AppState> alive(&state);
    auto run = std::make_shared<PullRun>();
    run->going = [self] { return !self.isNull(); };
    for (const FileItem& item : entries) {
        if (!self || !alive) co_return;
        co_await pull(state, deviceId_, item.entry, *folder, run);
    }
    if (!self) co_return;
    if (run->failed == 0) {
        say(QStringLiteral("Downloaded ") + countText(run->saved) + QStringLiteral(" to ") + QDir::toNativeSeparators(*folder));
    } else {
        warn(QStringLiteral("Downloaded %1, %2 did not come down").arg(run->saved).arg(run->failed));
    }
}

QCoro::Task<> FilesScreen::saveOne(FileItem entry) {
    QPointer<FilesScreen> self(this);
    const QString name = entry.name;
    say(QStringLiteral("Downloading ") + name, &AppIcons::download, &AppColors::accent);
    FilesArea::Save save = [self, name](QString temporaryFile) -> QCoro::Task<bool> {
        // The dialog opens over the window of a screen still shown, else over none.
        QWidget* over = self ? self->window() : nullptr;
        co_return co_await saveFileAs(over, temporaryFile, QStringLiteral("Save ") + name, name);
    };
    const DownloadOutcome outcome = co_await state().files().downloadFromDevice(deviceId_, entry.entry, save);
    if (!self) co_return;
    if (outcome == DownloadOutcome::saved) say(name + QStringLiteral(" saved"));
    else if (outcome == DownloadOutcome::declined) say(name + QStringLiteral(" not saved"), &AppIcons::close, &AppColors::textSecondary);
}

// ---- Uploads

void FilesScreen::uploadFiles() { detach(pickAndUploadFiles(), transfersArea); }

void FilesScreen::uploadFolder() { detach(pickAndUploadFolder(), transfersArea); }

QCoro::Task<> FilesScreen::pickAndUploadFiles() {
    QPointer<FilesScreen> self(this);
    const RozorOdive* phone = state().phones().deviceOrNull(deviceId_);
    const QString title = QStringLiteral("Upload to ") + (phone ? phone->name : QStringLiteral("phone"));
    const QStringList picked = co_await FileDialogs::openFiles(this, title);
    if (picked.isEmpty() || !self) co_return;
    const QString folder = path_;
    for (const QString& file : picked) {
        watched_.push_back(state().files().uploadToDevice(deviceId_, UploadSource::file(file), folder));
    }
    say(QStringLiteral("Uploading ") + countText(int(picked.size())) + QStringLiteral(" to ") + crumbsOf(folder).last().first,
        &AppIcons::upload, &AppColors::accent);
    watchUploads();
}

QCoro::Task<> FilesScreen::pickAndUploadFolder() {
    QPointer<FilesScreen> self(this);
    const std::optional<QString> chosen = co_await FileDialogs::pickFolder(this, QStringLiteral("Upload a folder"));
    if (!chosen || !self) co_return;
    const QString base = QDir::cleanPath(QDir::fromNativeSeparators(*chosen));
    // Either separator splits a local name: a backslash never reaches the phone inside one.
    const QStringList components = QString(base).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    const QString name = components.isEmpty() ? base : components.last();

    // Walked in slices: a large tree must not hold the window still.
    QStringList files;
    {
        QDirIterator walk(base, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                          QDirIterator::Subdirectories);
        int inSlice = 0;
        while (walk.hasNext()) {
            // Pipes, sockets and devices are not files to send: reading one could wait for ever.
            const QFileInfo found = walk.nextFileInfo();
            if (found.isFile()) files << found.filePath();
            if (++inSlice == walkSlice) {
                inSlice = 0;
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (!self) co_return;
            }
        }
    }
    if (!self) co_return;
    if (files.isEmpty()) {
        warn(name + QStringLiteral(" is empty"));
        co_return;
    }
    const QString into = path_;
    for (const QString& file : files) {
        QStringList parts = file.mid(base.size()).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
        if (parts.isEmpty()) continue;
        const QString uploadName = parts.takeLast();
        QString folder = into + u'/' + name;
        for (const QString& part : parts) folder += u'/' + part;
        UploadSource source = UploadSource::file(file);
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
    if (std::erase_if(watched_, [](const auto& row) { return row->state != TransferState::inProgress; }) == 0) return;
    if (watched_.empty()) {
        disconnect(watching_);
        watching_ = {};
    }
    load(selection_);
}
