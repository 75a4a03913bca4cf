#include "stream/screen_cache.h"

#include "stream/file_screen_cache.h"
#include "stream/memory_screen_cache.h"

#include <QStandardPaths>

namespace {

bool& fileBackedCache() {
    static bool fileBacked = false;
    return fileBacked;
}

}  // namespace

void ScreenCache::setFileBacked(bool fileBacked) { fileBackedCache() = fileBacked; }

std::unique_ptr<ScreenCache> ScreenCache::forHost() {
    if (!fileBackedCache()) return std::make_unique<MemoryScreenCache>();
    // Every process of the program resolves the same folder: the runner names the
    // application before anything asks.
    return std::make_unique<FileScreenCache>([] { return QStandardPaths::writableLocation(QStandardPaths::CacheLocation); });
}
