/*
 * Keeps each screen's bytes in a hash under its id, stamped with the clock's time at the write;
 * every operation finishes without suspending.
 */
#include "stream/memory_screen_cache.h"

#include "util/clock.h"

QCoro::Task<> MemoryScreenCache::write(QString id, QByteArray bytes) {
    // As with the files: an empty picture reads as none.
    if (bytes.isEmpty())
        screens_.remove(id);
    else
        screens_.insert(id, LastScreen{bytes, Clock::current().now()});
    co_return;
}

QCoro::Task<std::optional<LastScreen>> MemoryScreenCache::read(QString id) {
    const auto it = screens_.constFind(id);
    if (it == screens_.cend()) co_return std::nullopt;
    // Hands back a copy, so a later write or clear() cannot change what the caller holds.
    co_return *it;
}

QCoro::Task<std::optional<QDateTime>> MemoryScreenCache::modified(QString id) {
    const auto it = screens_.constFind(id);
    if (it == screens_.cend()) co_return std::nullopt;
    co_return it->modifiedAt;
}

QCoro::Task<> MemoryScreenCache::clear() {
    screens_.clear();
    co_return;
}
