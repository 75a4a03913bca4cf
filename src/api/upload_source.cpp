/*
 * Builds upload sources from memory or from disk; each open gives a new read-only device at its
 * start, so attempts share no read position.
 */
#include "api/upload_source.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

UploadSource UploadSource::bytes(QString name, QByteArray bytes) {
    const qint64 size = bytes.size();
    return {std::move(name), size, [bytes = std::move(bytes)]() -> std::unique_ptr<QIODevice> {
                auto buffer = std::make_unique<QBuffer>();
                buffer->setData(bytes);
                buffer->open(QIODevice::ReadOnly);
                return buffer;
            }};
}

UploadSource UploadSource::file(const QString& path) {
    const QFileInfo info(path);
    // For a missing file the size is 0 and the failure shows only when open returns null.
    return {info.fileName(), info.size(), [path]() -> std::unique_ptr<QIODevice> {
                auto file = std::make_unique<QFile>(path);
                if (!file->open(QIODevice::ReadOnly)) return nullptr;
                return file;
            }};
}
