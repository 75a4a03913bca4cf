#include "platform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool appendDurably(const std::string& utf8Path, const std::string& bytes) {
    // Non-blocking: a pipe left where the file belongs refuses at once instead of waiting for a
    // reader for good.
    const int fd = ::open(utf8Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return false;
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return written == static_cast<ssize_t>(bytes.size()) && synced;
}

}  // namespace platform
