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
};
