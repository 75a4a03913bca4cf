#include "stream/file_screen_cache.h"

#include "platform/host.h"
#include "platform/local_file.h"
#include "platform/replace_file.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QThreadPool>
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
    QString keptAs;   // the name of the copy kept beside, when one was made now
};

// Decoding shrunk keeps the check cheap: the JPEG decoder skips most of the work.
bool isPicture(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setScaledSize(QSize(16, 16));
    return !reader.read().isNull();
}

// Runs on a worker: nothing here touches the cache object.
QString writeFile(const QString& folder, const QString& path, const QByteArray& bytes) {
    if (!Host::ensureFolder(folder)) return QStringLiteral("cannot make the folder");
    // A folder made by an older build or another program may be open to others.
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                        QFile::ExeOther;
    if (QFile::permissions(folder).testAnyFlags(others)) QFile::setPermissions(folder, ownerOnly);
    // No picture can replace a folder or a pipe: what stands there goes aside first.
    const QFileInfo old(path);
    if (old.exists() && !old.isFile() && LocalFile::keepDamaged(path, std::nullopt) == LocalFile::Kept::failed)
        return QStringLiteral("something that is no picture stands in its place");
    const QString part = path + QStringLiteral(".part");
    // Truncates a ".part" that a crash left behind.
    const std::string fault = platform::writeFileToDisk(part.toUtf8().toStdString(), bytes.constData(),
                                                        static_cast<std::size_t>(bytes.size()));
    if (!fault.empty()) {
        QFile::remove(part);
        return QString::fromStdString(fault);
    }
    if (!platform::replaceFile(part.toUtf8().toStdString(), path.toUtf8().toStdString())) {
        QFile::remove(part);
        return QStringLiteral("the new picture could not replace the old one");
    }
    LocalFile::forgetReport(path);
    return {};
}

// A file that is there but no picture is left out, a copy kept beside it: the phone then
// shows the service's picture instead of a blank one.
ReadOutcome readFile(const QString& path) {
    const QDateTime at = QFileInfo(path).lastModified();
    const LocalFile::Contents found = LocalFile::read(path);
    if (!found.bytes) {
        if (!found.exists || !LocalFile::firstReport(path)) return {};
        return {std::nullopt, found.fault, {}};
    }
    if (found.bytes->isEmpty()) return {};
    if (isPicture(*found.bytes)) return {LastScreen{*found.bytes, at}, {}, {}};
    const LocalFile::Kept kept = LocalFile::keepDamaged(path, found.bytes);
    if (kept == LocalFile::Kept::already) return {};
    const QString copy = QFileInfo(LocalFile::damagedCopy(path)).fileName();
    return {std::nullopt, QStringLiteral("not a picture"), kept == LocalFile::Kept::failed ? QString() : copy};
}

// Empty when the folder is gone afterwards, else why it stays.
QString removeFolder(const QString& folder) {
    if (!QFileInfo::exists(folder) || QDir(folder).removeRecursively()) return {};
    // QDir names no cause: removing a file that stayed once more gives the system's text.
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        QFile left(entries.next());
        if (!left.remove()) return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(left.fileName()), left.errorString());
    }
    return QStringLiteral("%1 stays").arg(QDir::toNativeSeparators(folder));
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
    // Writes of one phone share its ".part" file, so each starts when the one before it ended.
    for (auto it = writes_.begin(); it != writes_.end();) it = it->isFinished() ? writes_.erase(it) : std::next(it);
    const auto previous = writes_.find(id);
    const QFuture<QString> job =
        previous == writes_.end()
            ? QtConcurrent::run(writeFile, at, path, bytes)
            : previous->then(QThreadPool::globalInstance(), [at, path, bytes](const QString&) { return writeFile(at, path, bytes); });
    writes_.insert(id, job);
    // Nothing of the cache is touched after this wait: it may be gone.
    const QString fault = co_await job;
    if (!fault.isEmpty()) qWarning().noquote() << QStringLiteral("screen cache: could not keep %1 (%2)").arg(id, fault);
}

QCoro::Task<std::optional<LastScreen>> FileScreenCache::read(QString id) {
    const QString at = folder();
    if (at.isEmpty()) co_return std::nullopt;
    const ReadOutcome outcome = co_await QtConcurrent::run(readFile, QDir(at).filePath(fileNameOf(id)));
    if (!outcome.fault.isEmpty()) {
        QString line = QStringLiteral("screen cache: could not read %1 (%2)").arg(id, outcome.fault);
        if (!outcome.keptAs.isEmpty()) line += QStringLiteral("; kept as ") + outcome.keptAs;
        qWarning().noquote() << line;
    }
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
    const QString fault = co_await QtConcurrent::run([at] { return removeFolder(at); });
    if (!fault.isEmpty()) qWarning().noquote() << QStringLiteral("screen cache: could not clear (%1)").arg(fault);
}
