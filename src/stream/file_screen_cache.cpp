#include "stream/file_screen_cache.h"

#include "platform/replace_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {

const QString screensFolderName = QStringLiteral("last_screens");

bool safeInName(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'_' || c == U'-';
}

// What a worker reports back; the UI thread writes the log line.
struct ReadOutcome {
    std::optional<LastScreen> screen;
    QString fault;
};

// Runs on a worker: nothing here touches the cache object.
QString writeFile(const QString& folder, const QString& path, const QByteArray& bytes) {
    const QFileInfo info(folder);
    if (!info.isDir()) {
        if (!QDir().mkpath(info.absolutePath())) return QStringLiteral("cannot make %1").arg(info.absolutePath());
        // Made with its permissions in one step, so others never read the pictures.
        const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        if (!QDir().mkdir(folder, ownerOnly) && !QFileInfo(folder).isDir()) return QStringLiteral("cannot make the folder");
    }
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    // Truncates a ".part" that a crash left behind.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString fault = file.errorString();
        file.close();
        QFile::remove(part);
        return fault;
    }
    file.close();
    if (!platform::replaceFile(QFile::encodeName(part).toStdString(), QFile::encodeName(path).toStdString())) {
        QFile::remove(part);
        return QStringLiteral("the new picture could not replace the old one");
    }
    return {};
}

ReadOutcome readFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) return {};
    const QDateTime at = QFileInfo(path).lastModified();
    if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, file.errorString()};
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return {std::nullopt, file.errorString()};
    if (bytes.isEmpty()) return {};
    return {LastScreen{std::move(bytes), at}, {}};
}

}  // namespace

FileScreenCache::FileScreenCache(std::function<QString()> cacheFolder) : cacheFolder_(std::move(cacheFolder)) {}

QString FileScreenCache::fileNameOf(const QString& id) {
    QString name;
    for (const char32_t c : id.toUcs4()) name += safeInName(c) ? QChar(char16_t(c)) : u'_';
    return name;
}

QString FileScreenCache::folder() {
    if (!folder_) {
        const QString base = cacheFolder_ ? cacheFolder_() : QString();
        folder_ = base.isEmpty() ? QString() : QDir(base).filePath(screensFolderName);
    }
    return *folder_;
}

QCoro::Task<> FileScreenCache::write(QString id, QByteArray bytes) {
    const QString at = folder();
    if (at.isEmpty()) {
        qWarning().noquote() << QStringLiteral("screen cache: could not keep %1 (no cache folder)").arg(id);
        co_return;
    }
    const QString path = QDir(at).filePath(fileNameOf(id));
    const QString fault = co_await QtConcurrent::run(writeFile, at, path, bytes);
    if (!fault.isEmpty()) qWarning().noquote() << QStringLiteral("screen cache: could not keep %1 (%2)").arg(id, fault);
}

QCoro::Task<std::optional<LastScreen>> FileScreenCache::read(QString id) {
    const QString at = folder();
    if (at.isEmpty()) co_return std::nullopt;
    const ReadOutcome outcome = co_await QtConcurrent::run(readFile, QDir(at).filePath(fileNameOf(id)));
    if (!outcome.fault.isEmpty())
        qWarning().noquote() << QStringLiteral("screen cache: could not read %1 (%2)").arg(id, outcome.fault);
    co_return outcome.screen;
}

QCoro::Task<std::optional<QDateTime>> FileScreenCache::modified(QString id) {
    const QString at = folder();
    if (at.isEmpty()) co_return std::nullopt;
    // One stat: cheap enough for the UI thread.
    const QFileInfo info(QDir(at).filePath(fileNameOf(id)));
    if (!info.exists()) co_return std::nullopt;
    const QDateTime time = info.lastModified();
    if (!time.isValid()) {
        qWarning().noquote() << QStringLiteral("screen cache: no time for %1 (unreadable)").arg(id);
        co_return std::nullopt;
    }
    co_return time;
}

QCoro::Task<> FileScreenCache::clear() {
    const QString at = folder();
    if (at.isEmpty()) co_return;
    const bool cleared = co_await QtConcurrent::run([at] { return !QFileInfo::exists(at) || QDir(at).removeRecursively(); });
    if (!cleared) qWarning().noquote() << QStringLiteral("screen cache: could not clear (%1 stays)").arg(at);
}
