#pragma once

#include <QString>
#include <QStringList>

// Files copied or cut in a phone's file manager, waiting to be pasted.
struct FileClipboard {
    QString deviceId{};   // the phone they come from
    QStringList paths{};
    bool cut = false;   // move rather than copy

    friend bool operator==(const FileClipboard&, const FileClipboard&) = default;
};
