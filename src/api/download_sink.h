#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class QIODevice;

// Where a download writes: a fresh, empty device open for writing for each attempt, so a
// repeated download never appends to what an earlier attempt left. Throws LocalFileError when it
// cannot be made.
struct DownloadSink {
    std::function<std::unique_ptr<QIODevice>()> open;

    // Bytes kept in memory, replaced by each attempt: for small answers and tests.
    static DownloadSink bytes(std::shared_ptr<QByteArray> into);
    // A file on disk, emptied by each attempt.
    static DownloadSink file(const QString& path);
};

// A file on this computer could not be opened, written or placed: a local failure, not the
// service's. The text is the system's message.
class LocalFileError : public std::runtime_error {
public:
    explicit LocalFileError(const QString& what) : std::runtime_error(what.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};
