/*
 * Makes sinks whose closures do the opening, so building one touches neither the array nor the
 * disk. Each call of `open` gives the caller a device of its own.
 */
#include "api/download_sink.h"

#include <QBuffer>
#include <QFile>

namespace {

// Writes into a shared array that it empties when opened.
class SharedBytes final : public QIODevice {
public:
    explicit SharedBytes(std::shared_ptr<QByteArray> into) : into_(std::move(into)) {
        // Emptying happens here, per attempt: after a failed try left 300 bytes, the next `open`
        // starts at 0 again.
        into_->clear();
        QIODevice::open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        into_->append(data, length);
        return length;
    }

private:
    std::shared_ptr<QByteArray> into_;
};

}  // namespace

DownloadSink DownloadSink::bytes(std::shared_ptr<QByteArray> into) {
    // The closure and its devices share ownership, so the array lives as long as either does.
    return {[into]() -> std::unique_ptr<QIODevice> { return std::make_unique<SharedBytes>(into); }};
}

DownloadSink DownloadSink::file(const QString& path) {
    return {[path]() -> std::unique_ptr<QIODevice> {
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) throw LocalFileError(file->errorString());
        return file;
    }};
}
