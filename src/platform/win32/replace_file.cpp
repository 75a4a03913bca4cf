#include "platform/replace_file.h"

#include "platform/win32/wide_text.h"

#include <windows.h>

#include <string>

namespace platform {

// MOVEFILE_WRITE_THROUGH: the call returns once the move is on disk, as a rename after a
// flushed write is on POSIX systems.
bool replaceFile(const std::string& utf8From, const std::string& utf8To) {
    const std::wstring from = platform::win32::widen(utf8From);
    const std::wstring to = platform::win32::widen(utf8To);
    if (from.empty() || to.empty()) return false;
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace platform
