#pragma once

#include "records/api_file_entry.h"

#include <QString>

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

    explicit FileItem(ApiFileEntry from);
};

// The column the listing is sorted by.
enum class FileSort { name, size, modified };
