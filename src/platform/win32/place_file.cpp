#include "platform/place_file.h"

#include "platform/win32/wide_text.h"

#include <windows.h>

#include <system_error>

namespace platform {

// Without MOVEFILE_REPLACE_EXISTING the move fails on anything at the target, and without
// MOVEFILE_COPY_ALLOWED it never becomes a copy.
Placing placeNew(const std::string& utf8From, const std::string& utf8To) {
    Placing out;
    const std::wstring from = platform::win32::widen(utf8From);
    const std::wstring to = platform::win32::widen(utf8To);
    if (from.empty() || to.empty()) {
        out.error = "the path is not valid UTF-8";
        return out;
    }
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        out.placed = true;
        return out;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) out.taken = true;
    else out.error = std::system_category().message(static_cast<int>(code));
    return out;
}

void giveUsualMode(const std::string&) {}

}  // namespace platform
