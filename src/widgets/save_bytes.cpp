#include "widgets/save_bytes.h"

#include "api/download_sink.h"
#include "platform/file_dialogs.h"
#include "platform/place_file.h"
#include "util/local_names.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <filesystem>
#include <system_error>

namespace {

QCoro::Task<std::optional<QString>> askWhere(QWidget* context, const QString& title, const QString& suggestedName) {
    try {
        std::optional<QString> path = co_await FileDialogs::saveAs(context, title, LocalNames::clean(suggestedName));
        if (path && path->isEmpty()) path.reset();
        co_return path;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Runs on a worker: downloaded files can be large. The bytes land under a temporary name
// and replace the target in one rename, so a failed write never leaves half a file.
QString writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) return file.errorString();
    return {};
}

std::filesystem::path native(const QString& path) { return std::filesystem::path(path.toStdWString()); }

// Runs on a worker. A move never copies: QFile::rename would fall back to a copy across
// volumes, on this thread, so the standard library's rename and link are used instead.
QString place(const QString& from, const QString& to, bool mayReplace) {
    std::error_code error;
    if (mayReplace) {
        std::filesystem::rename(native(from), native(to), error);
        if (!error) {
            platform::giveUsualMode(to.toStdString());
            return {};
        }
    } else {
        // Nothing the user was not asked about goes.
        const platform::Placing placing = platform::placeNew(from.toStdString(), to.toStdString());
        if (placing.placed) {
            platform::giveUsualMode(to.toStdString());
            return {};
        }
        if (placing.taken) return QStringLiteral("A file of that name appeared meanwhile");
    }
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) return source.errorString();
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly)) return target.errorString();
    constexpr qint64 slice = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray bytes = source.read(slice);
        if (source.error() != QFileDevice::NoError) {
            target.cancelWriting();
            return source.errorString();
        }
        if (target.write(bytes) != bytes.size()) {
            const QString message = target.errorString();
            target.cancelWriting();
            return message;
        }
    }
    if (!mayReplace && QFileInfo::exists(to)) {
        target.cancelWriting();
        return QStringLiteral("A file of that name appeared meanwhile");
    }
    if (!target.commit()) return target.errorString();
    QFile::remove(from);
    return {};
}

}  // namespace

QCoro::Task<bool> saveBytes(QWidget* context, QByteArray bytes, QString dialogTitle, QString suggestedName) {
    const std::optional<QString> path = co_await askWhere(context, dialogTitle, suggestedName);
    if (!path) co_return false;
    QFuture<QString> writing = QtConcurrent::run(writeWhole, *path, bytes);
    const QString error = co_await writing;
    if (!error.isEmpty()) {
        // The name only: the folder can carry the user's name.
        qWarning().noquote() << QStringLiteral("save file: could not write %1 (%2)").arg(QFileInfo(*path).fileName(), error);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> saveFileAs(QWidget* context, QString file, QString dialogTitle, QString suggestedName) {
    const std::optional<QString> path = co_await askWhere(context, dialogTitle, suggestedName);
    if (!path) co_return false;
    // The dialog asked before an existing file was chosen; one that appears later is not replaced.
    const bool mayReplace = QFileInfo::exists(*path);
    QFuture<QString> placing = QtConcurrent::run(place, file, *path, mayReplace);
    const QString error = co_await placing;
    if (!error.isEmpty()) throw LocalFileError(error);
    co_return true;
}
