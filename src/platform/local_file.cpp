#include "platform/local_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSet>

namespace {

// Reports come from the UI thread and from the key-value store's writers.
QMutex& reportLock() {
    static QMutex lock;
    return lock;
}

QSet<QString>& reported() {
    static QSet<QString> paths;
    return paths;
}

// An older copy goes, whatever it is: the newest damage is the one kept.
bool clearOlderCopy(const QString& copy) {
    const QFileInfo info(copy);
    if (!info.exists() && !info.isSymLink()) return true;
    if (info.isDir() && !info.isSymLink()) return QDir(copy).removeRecursively();
    return QFile::remove(copy);
}

}  // namespace

namespace LocalFile {

Contents read(const QString& path) {
    if (!QFileInfo::exists(path)) return {};
    if (QString fault = notAFile(path); !fault.isEmpty()) return {true, std::nullopt, std::move(fault)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {true, std::nullopt, file.errorString()};
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return {true, std::nullopt, file.errorString()};
    return {true, std::move(bytes), {}};
}

QString notAFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || info.isFile()) return {};
    return info.isDir() ? QStringLiteral("a folder stands in its place") : QStringLiteral("not a regular file");
}

QString damagedCopy(const QString& path) { return path + QStringLiteral(".damaged"); }

Kept keepDamaged(const QString& path, const std::optional<QByteArray>& bytes) {
    const QString copy = damagedCopy(path);
    if (!bytes) {
        if (!clearOlderCopy(copy)) return Kept::failed;
        return QDir().rename(path, copy) ? Kept::moved : Kept::failed;
    }
    if (read(copy).bytes == bytes) return Kept::already;
    // Saving through a link would write somewhere else.
    const QFileInfo older(copy);
    if ((older.isSymLink() || !older.isFile()) && !clearOlderCopy(copy)) return Kept::failed;
    QSaveFile file(copy);
    if (!file.open(QIODevice::WriteOnly)) return Kept::failed;
    // The damaged file may have held secrets.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(*bytes) != bytes->size()) {
        file.cancelWriting();
        return Kept::failed;
    }
    return file.commit() ? Kept::copied : Kept::failed;
}

bool firstReport(const QString& path) {
    const QMutexLocker locker(&reportLock());
    if (reported().contains(path)) return false;
    reported().insert(path);
    return true;
}

void forgetReport(const QString& path) {
    const QMutexLocker locker(&reportLock());
    reported().remove(path);
}

}  // namespace LocalFile
