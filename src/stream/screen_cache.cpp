#include "stream/screen_cache.h"

#include "stream/memory_screen_cache.h"

std::unique_ptr<ScreenCache> ScreenCache::forHost() { return std::make_unique<MemoryScreenCache>(); }
