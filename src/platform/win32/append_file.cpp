#include "platform/append_file.h"

#include "platform/win32/wide_text.h"

#include <windows.h>

#include <string>

namespace platform {

// FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the current end of the
// file, as O_APPEND does, so lines of concurrent processes never overwrite each other.
bool appendDurably(const std::string& utf8Path, const std::string& bytes) {
    const std::wstring path = platform::win32::widen(utf8Path);
    if (path.empty()) return false;
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    const BOOL flushed = FlushFileBuffers(file);
    CloseHandle(file);
    return ok && flushed && written == bytes.size();
}

}  // namespace platform
