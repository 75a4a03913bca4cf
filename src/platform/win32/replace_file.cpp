#include "platform/replace_file.h"

#include "platform/win32/wide_text.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <system_error>

namespace platform {

namespace {

std::string lastErrorText() { return std::system_category().message(static_cast<int>(GetLastError())); }

}  // namespace

std::string writeFileToDisk(const std::string& utf8Path, const char* data, std::size_t size) {
    const std::wstring path = platform::win32::widen(utf8Path);
    if (path.empty()) return "the path is not valid UTF-8";
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastErrorText();
    std::size_t done = 0;
    while (done < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD wrote = 0;
        if (!WriteFile(file, data + done, chunk, &wrote, nullptr) || wrote == 0) {
            const std::string fault = lastErrorText();
            CloseHandle(file);
            return fault;
        }
        done += wrote;
    }
    if (!FlushFileBuffers(file)) {
        const std::string fault = lastErrorText();
        CloseHandle(file);
        return fault;
    }
    if (!CloseHandle(file)) return lastErrorText();
    return {};
}

// MOVEFILE_WRITE_THROUGH: the call returns once the move itself is on the disk; the
// contents were flushed before by writeFileToDisk.
bool replaceFile(const std::string& utf8From, const std::string& utf8To) {
    const std::wstring from = platform::win32::widen(utf8From);
    const std::wstring to = platform::win32::widen(utf8To);
    if (from.empty() || to.empty()) return false;
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace platform
