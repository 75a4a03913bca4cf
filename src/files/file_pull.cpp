/*
 * Copies phone entries into a local folder without replacing what is there. pull() takes one
 * entry: a file is downloaded to a temporary file that writeFreshFile() moves to a free name,
 * while a folder gets a directory from makeFreshDirectory() and then a pull() for its inner
 * entries, one after another. Both helpers try numbered candidates until one can be claimed, and
 * the results add up in the shared PullRun.
 */
#include "files/file_pull.h"

#include "api/api_exception.h"
#include "api/download_sink.h"
#include "records/api_file_entry.h"
#include "state/app_state.h"
#include "state/files_area.h"
#include "platform/place_file.h"
#include "util/local_names.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

// Far beyond any real folder: a file system that answers "taken" for every name ends the search.
constexpr int candidateLimit = 100'000;

bool taken(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links and is false for one whose target is gone; isSymLink() makes such a
    // name count as taken too.
    return info.exists() || info.isSymLink();
}

QString outsideFolder(const QString& name) { return QStringLiteral("The name \"%1\" does not fit in that folder").arg(name); }

}  // namespace

QString makeFreshDirectory(const QString& parent, const QString& name) {
    const QString clean = LocalNames::clean(name);
    for (int n = 0; n < candidateLimit; ++n) {
        const QString candidate = LocalNames::freshPath(parent, clean, n);
        if (!LocalNames::directlyIn(candidate, parent)) throw LocalFileError(outsideFolder(name));
        if (taken(candidate)) continue;
        if (!QDir().mkpath(parent)) throw LocalFileError(QStringLiteral("Could not make the folder %1").arg(clean));
        // mkdir fails on anything already at the name, so one that appeared meanwhile is never shared.
        if (QDir(parent).mkdir(QFileInfo(candidate).fileName())) return candidate;
        // If the name exists now, something took it after the first test and the next number is
        // tried. If not, the failure has another cause, and the search ends.
        if (taken(candidate)) continue;
        throw LocalFileError(QStringLiteral("Could not make the folder %1").arg(clean));
    }
    throw LocalFileError(QStringLiteral("No free name for the folder %1").arg(clean));
}

QString writeFreshFile(const QString& folder, const QString& name, const QString& temporaryFile) {
    const QString clean = LocalNames::clean(name);
    for (int n = 0; n < candidateLimit; ++n) {
        const QString candidate = LocalNames::freshPath(folder, clean, n);
        if (!LocalNames::directlyIn(candidate, folder)) throw LocalFileError(outsideFolder(name));
        if (taken(candidate)) continue;
        // Claims the name in one step or finds it taken; never a copy, which would write through
        // a link someone left at the name.
        const platform::Placing placing = platform::placeNew(temporaryFile.toStdString(), candidate.toStdString());
        if (placing.taken) continue;
        if (!placing.placed) throw LocalFileError(QString::fromStdString(placing.error));
        platform::giveUsualMode(candidate.toStdString());
        return candidate;
    }
    throw LocalFileError(QStringLiteral("No free name for %1").arg(clean));
}

QCoro::Task<> pull(AppState& state, QString deviceId, ApiFileEntry entry, QString folder, std::shared_ptr<PullRun> run) {
    // The state may go away during a wait, so after one it is reached only through this pointer,
    // once that has been tested.
    QPointer<AppState> alive(&state);
    if (!entry.isDir()) {
        const QString name = entry.name();
        FilesArea::Save save = [folder, name](QString temporaryFile) -> QCoro::Task<bool> {
            writeFreshFile(folder, name, temporaryFile);
            co_return true;
        };
        const DownloadOutcome outcome = co_await state.files().downloadFromDevice(deviceId, entry, save, folder);
        if (outcome == DownloadOutcome::saved) ++run->saved;
        else ++run->failed;
        co_return;
    }
    QString made;
    try {
        made = makeFreshDirectory(folder, entry.name());
    } catch (const LocalFileError&) {
        // A folder that can't be made counts as one failure, whatever it holds. A folder that
        // works adds nothing itself: three files inside, one failing, give saved 2 and failed 1.
        ++run->failed;
        co_return;
    }
    QList<ApiFileEntry> listed;
    try {
        listed = co_await state.files().listDeviceFiles(deviceId, entry.path());
    } catch (const ApiException&) {
        ++run->failed;
        co_return;
    }
    for (const ApiFileEntry& inner : listed) {
        if (!alive || (run->going && !run->going())) co_return;
        // The inner entries go into the directory really made, whose name may differ from the
        // entry's.
        co_await pull(*alive, deviceId, inner, made, run);
    }
}
