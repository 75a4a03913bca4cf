#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// One kept picture of a phone: its image bytes (never empty) and when it was taken.
struct LastScreen {
    QByteArray bytes;
    QDateTime modifiedAt;
};

// The last picture seen of every phone, kept across runs so tiles and the viewer can show a
// phone as it was left. No operation fails towards the caller.
class ScreenCache {
public:
    virtual ~ScreenCache() = default;

    // The cache of this computer: files in the user's cache folder once start-up turns them
    // on, memory only until then (tests and tools keep nothing on disk).
    static std::unique_ptr<ScreenCache> forHost();
    static void setFileBacked(bool fileBacked);

    virtual QCoro::Task<> write(QString id, QByteArray bytes) = 0;
    virtual QCoro::Task<std::optional<LastScreen>> read(QString id) = 0;
    virtual QCoro::Task<std::optional<QDateTime>> modified(QString id) = 0;
    virtual QCoro::Task<> clear() = 0;
};
