#include "platform/file_lock.h"

#include "platform/win32/wide_text.h"

#include <windows.h>

#include <string>

namespace platform {

namespace {

HANDLE asHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The whole file, however long it ever grows.
constexpr DWORD wholeLow = MAXDWORD;
constexpr DWORD wholeHigh = MAXDWORD;

}  // namespace

// LockFileEx needs a handle with read or write access; the handle is not inheritable, and
// every share mode is granted so that opening never fails just because another holder has it
// open. The lock belongs to this handle, so two handles of one process exclude each other.
FileLock::FileLock(const std::string& utf8Path)
    : handle_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
    const std::wstring path = platform::win32::widen(utf8Path);
    if (path.empty()) return;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

FileLock::~FileLock() {
    if (!isOpen()) return;
    if (locked_) {
        OVERLAPPED whole{};
        UnlockFileEx(asHandle(handle_), 0, wholeLow, wholeHigh, &whole);
    }
    CloseHandle(asHandle(handle_));
}

bool FileLock::isOpen() const { return asHandle(handle_) != INVALID_HANDLE_VALUE && handle_ != 0; }

// Fails at once instead of waiting, so the caller can poll without blocking its thread.
bool FileLock::tryLock() {
    if (!isOpen()) return false;
    if (locked_) return true;
    OVERLAPPED whole{};
    locked_ = LockFileEx(asHandle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, wholeLow,
                         wholeHigh, &whole) != FALSE;
    return locked_;
}

}  // namespace platform
