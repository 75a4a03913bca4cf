#include "files/file_item.h"

#include <limits>

FileItem::FileItem(ApiFileEntry from)
    : entry(std::move(from)),
      path(entry.path()),
      name(entry.name()),
      lowerName(name.toLower()),
      dir(entry.isDir()),
      size(entry.size()) {
    if (const std::optional<QDateTime> time = entry.modTime(); time && time->isValid()) {
        modTime = time->toLocalTime();
        modKey = time->toMSecsSinceEpoch();
    } else {
        // Earlier than any real time, as the first instant of year 0 would be.
        modKey = std::numeric_limits<qint64>::min();
    }
}
