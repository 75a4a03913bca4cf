#pragma once

#include "storage/key_value_store.h"

#include <chrono>

// One file per key in the app-data folder ("<key>.json", the value as a JSON string),
// replaced atomically so that a reader sees the whole old value or the whole new one.
class FileKeyValueStore final : public KeyValueStore {
public:
    // A temporary file older than this was left by a write that never finished.
    static constexpr std::chrono::minutes staleTemporary{1};

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // The key with every character outside A-Z, a-z, 0-9, "_", "." and "-" made "_", then ".json".
    static QString fileName(const QString& key);
};
