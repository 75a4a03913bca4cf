#include "stream/screen_cache.h"

#include "platform/host.h"
#include "stream/file_screen_cache.h"
#include "stream/memory_screen_cache.h"

#include <QStandardPaths>

std::unique_ptr<ScreenCache> ScreenCache::forHost() {
    if (Host::underTest()) return std::make_unique<MemoryScreenCache>();
    // Every process of the program resolves the same folder: the runner names the
    // application before anything asks.
    return std::make_unique<FileScreenCache>([] { return QStandardPaths::writableLocation(QStandardPaths::CacheLocation); });
}
