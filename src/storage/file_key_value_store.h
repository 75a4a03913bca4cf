#pragma once

#include "storage/key_value_store.h"

#include <chrono>

// One file per key in the app-data folder ("<key>.json", the value as a JSON string, readable
// by its owner only), replaced atomically so that a reader sees the whole old value or the
// whole new one. A file that cannot be read as a value is left out and kept beside it as
// damaged (platform/local_file.h) before anything replaces or removes it; the loss is logged.
//
// Writes and removals leave the calling thread at once: each key has one serial queue, applied
// on a worker, in which a newer change replaces one still waiting, so the last change of a key
// is the one kept. The returned task ends once the change (or a later one of the key) is on
// disk; a read in the meantime gives the value the queue will leave. Every store of the process
// shares the queues, and they are emptied before the process ends. Call from one thread.
class FileKeyValueStore final : public KeyValueStore {
public:
    // A temporary file older than this was left by a write that never finished.
    static constexpr std::chrono::minutes staleTemporary{1};

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<> setAside(QString key, QString why) override;

    // The key with every character outside A-Z, a-z, 0-9, "_", "." and "-" made "_", then ".json".
    static QString fileName(const QString& key);
    // Blocks until every change issued is on disk and the news of it has reached its waiters'
    // thread, for an exit that runs no event loop after it. Call on the thread that issued them.
    static void finishWrites();

private:
    // A value to write, or none to remove the key's file.
    static QCoro::Task<> change(QString key, std::optional<QString> value);
};
