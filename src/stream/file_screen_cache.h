#pragma once

#include "stream/screen_cache.h"

#include <QFuture>
#include <QHash>

#include <functional>

// The last-screen cache on disk: one file per phone in "last_screens" under the per-user
// cache folder, holding the picture's bytes as given; its modification time is the picture's.
// Another process of the same user (a phone window) reads what this one kept. Files are
// written, renamed and read on a worker thread: pictures are hundreds of KB while video plays.
class FileScreenCache final : public ScreenCache {
public:
    // `cacheFolder` gives the application's cache folder; asked once, when first needed.
    explicit FileScreenCache(std::function<QString()> cacheFolder);

    QCoro::Task<> write(QString id, QByteArray bytes) override;
    QCoro::Task<std::optional<LastScreen>> read(QString id) override;
    QCoro::Task<std::optional<QDateTime>> modified(QString id) override;
    QCoro::Task<> clear() override;

    // The file name of a phone id: every code point other than A-Z, a-z, 0-9, "_" and "-"
    // becomes one "_".
    static QString fileNameOf(const QString& id);
    // The "last_screens" folder; empty when the platform names no cache folder.
    QString folder();

private:
    std::function<QString()> cacheFolder_;
    std::optional<QString> folder_;
    // The newest unfinished write of each phone: the next one of that phone waits for it.
    QHash<QString, QFuture<QString>> writes_;
};
