#pragma once

// Qt-free: writes a file through to the disk and moves it over another in one step, so a
// reader of the target sees the old file or the new one, never neither and never a part
// (QFile::rename refuses an existing target). Paths are UTF-8 on every system; the Windows
// side widens them, so callers pass QString::toUtf8, never QFile::encodeName (the ANSI code
// page there).

#include <cstddef>
#include <string>

namespace platform {

// Creates or truncates the file, writes `size` bytes and waits until they are on the disk
// (fsync; FlushFileBuffers), so a rename after it never publishes an empty or partial file
// after a power loss. Empty on success, else the system's text of the error.
std::string writeFileToDisk(const std::string& utf8Path, const char* data, std::size_t size);

// False when the move failed; the source is then left in place.
bool replaceFile(const std::string& utf8From, const std::string& utf8To);

}  // namespace platform
