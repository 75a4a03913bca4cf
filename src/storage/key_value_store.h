#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Text values under text keys, kept across runs. Best effort: nothing here reports a
// failure; a value that cannot be read is absent, and a write that fails leaves the old one.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    // setAside(key, why): the value of `key` was read, but its reader cannot use it (`why`, in
    // words) and takes it as absent. A store of files keeps a copy beside the key's file, so
    // that no later write replaces it unseen; others have nothing to keep.
    virtual QCoro::Task<> setAside(QString, QString) { co_return; }
};
