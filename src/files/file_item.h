#pragma once

#include "records/api_file_entry.h"

#include <QString>

#include <limits>

// One entry of a folder listing with the fields the list sorts, filters and paints read, taken
// once per load: reading them from the record each time would parse them anew.
struct FileItem {
    ApiFileEntry entry;
    QString path;
    QString name;
    QString lowerName;
    bool dir = false;
    qint64 size = 0;
    std::optional<QDateTime> modTime;   // local time
    qint64 modKey = 0;                  // ms since the epoch; before every real time when there is none

    explicit FileItem(ApiFileEntry from)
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
};

// The column the listing is sorted by.
enum class FileSort { name, size, modified };
