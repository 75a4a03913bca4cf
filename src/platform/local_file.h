#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The program's own files, which another process, a crash or a full disk may leave damaged.
// A file the program cannot read is left out, never lost: before anything replaces or removes
// it, what it held is kept beside it as "<file>.damaged" for a person (or a later version) to
// look at; the newest damage of a file replaces an older copy.
namespace LocalFile {

struct Contents {
    bool exists = false;
    std::optional<QByteArray> bytes;   // none when something is there that cannot be read
    QString fault;                     // why, in words, when it cannot
};

// The whole file at `path`. Something other than a regular file standing there (a folder, a
// pipe, a device) is a fault, never opened: a pipe would hold the reader for good.
Contents read(const QString& path);

// Why `path` cannot be opened as a file, when something other than a regular file stands
// there; empty when it is one, or when nothing is there.
QString notAFile(const QString& path);

// Where what `path` held is kept when it could not be read.
QString damagedCopy(const QString& path);

enum class Kept { already, copied, moved, failed };

// Keeps what stands at `path` beside it. With `bytes` (what a reader found there) a copy of
// them is written, owner-only, and the file stays for readers that may know it better; an
// equal copy already there is left as it is. Without (a folder, a pipe, a file this user may
// not read: nothing a copy can be made of) the entry itself is moved aside.
Kept keepDamaged(const QString& path, const std::optional<QByteArray>& bytes);

// True the first time in this process that `path` is reported unreadable: each loss is
// logged once.
bool firstReport(const QString& path);
// A new value replaced `path`: its next damage is news again.
void forgetReport(const QString& path);

}  // namespace LocalFile
