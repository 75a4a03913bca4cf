#pragma once

// Qt-free: an exclusive advisory lock on a whole file, held through one open handle of it.
// Closing the handle, or the end of the process however it ends, drops the lock, so there is
// never a stale lock to clean up. Two handles, even of one process, exclude each other, and
// child processes never inherit a handle.

#include <cstdint>
#include <string>

namespace platform {

class FileLock {
public:
    // Opens the file for appending, creating it (owner-only where the platform has such
    // permissions) when missing. Its content is never read or written.
    explicit FileLock(const std::string& utf8Path);
    ~FileLock();   // releases the lock, if held, and closes the file
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isOpen() const;
    // One attempt that never waits; true when this handle holds the lock afterwards.
    bool tryLock();

private:
    std::intptr_t handle_;
    bool locked_ = false;
};

}  // namespace platform
