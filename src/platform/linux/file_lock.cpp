#include "platform/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

// flock, not POSIX record locks: a record lock belongs to the process, so two handles of one
// process would not exclude each other, and closing any descriptor of the file would drop it.
// O_CLOEXEC keeps the descriptor, and with it the lock, out of child processes; O_NONBLOCK makes
// a pipe left where the lock file belongs refuse at once instead of waiting for a reader.
FileLock::FileLock(const std::string& utf8Path)
    : handle_(::open(utf8Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600)) {}

FileLock::~FileLock() {
    if (!isOpen()) return;
    if (locked_) ::flock(static_cast<int>(handle_), LOCK_UN);
    ::close(static_cast<int>(handle_));
}

bool FileLock::isOpen() const { return handle_ >= 0; }

bool FileLock::tryLock() {
    if (!isOpen()) return false;
    if (locked_) return true;
    int result;
    do {
        result = ::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    locked_ = result == 0;
    return locked_;
}

}  // namespace platform
