#pragma once

#include "stream/screen_cache.h"

#include <QHash>

// The last-screen cache held in memory, as tests use it.
class MemoryScreenCache final : public ScreenCache {
public:
    QCoro::Task<> write(QString id, QByteArray bytes) override;
    QCoro::Task<std::optional<LastScreen>> read(QString id) override;
    QCoro::Task<std::optional<QDateTime>> modified(QString id) override;
    QCoro::Task<> clear() override;

private:
    QHash<QString, LastScreen> screens_;
};
