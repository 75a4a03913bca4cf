#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

// What an upload sends: a name for the form and a device that delivers exactly sizeBytes.
struct UploadSource {
    QString name;
    qint64 sizeBytes = 0;
    // A fresh device, open for reading, for each attempt, so a repeated upload reads the
    // source again; null when it cannot be opened. Random-access devices stream without
    // being held in memory.
    std::function<std::unique_ptr<QIODevice>()> open;

    // Bytes held in memory.
    static UploadSource bytes(QString name, QByteArray bytes);
    // A file on disk, read as it goes out; its size as it is now.
    static UploadSource file(const QString& path);
};
