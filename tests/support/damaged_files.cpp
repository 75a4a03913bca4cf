#include "support/damaged_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/stat.h>

namespace test {

const char* nameOf(Damage damage) {
    switch (damage) {
    case Damage::truncated: return "truncated";
    case Damage::empty: return "zero length";
    case Damage::randomBytes: return "random bytes";
    case Damage::wrongShape: return "JSON of the wrong shape";
    case Damage::folder: return "a folder in its place";
    case Damage::pipe: return "a pipe in its place";
    }
    return "?";
}

bool hasBytes(Damage damage) { return damage != Damage::folder && damage != Damage::pipe; }

QByteArray damage(const QString& path, Damage damage, const QByteArray& healthy, const QByteArray& wrongShape) {
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        QDir(path).removeRecursively();
    } else {
        QFile::remove(path);
    }
    QDir().mkpath(info.absolutePath());
    QByteArray bytes;
    switch (damage) {
    case Damage::truncated: bytes = healthy.left(healthy.size() / 2); break;
    case Damage::empty: break;
    case Damage::randomBytes: {
        // The same bytes every run; 0xFF and 0xFE never occur in UTF-8.
        QRandomGenerator noise(86);
        bytes = QByteArray("\xFF\xFE", 2);
        for (int i = 0; i < 254; ++i) bytes.append(char(noise.bounded(256)));
        break;
    }
    case Damage::wrongShape: bytes = wrongShape; break;
    case Damage::folder:
        QDir().mkpath(path + QStringLiteral("/inside"));
        return {};
    case Damage::pipe:
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
        return {};
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return bytes;
}

std::optional<QByteArray> contentOf(const QString& path) {
    if (!QFileInfo(path).isFile()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

}  // namespace test
