#include "platform/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

std::string errorText(int code) { return std::system_category().message(code); }

}  // namespace

std::string writeFileToDisk(const std::string& utf8Path, const char* data, std::size_t size) {
    const int fd = ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return errorText(errno);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(fd, data + done, size - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            return errorText(code);
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return errorText(code);
    }
    if (::close(fd) != 0) return errorText(errno);
    return {};
}

bool replaceFile(const std::string& utf8From, const std::string& utf8To) {
    return std::rename(utf8From.c_str(), utf8To.c_str()) == 0;
}

}  // namespace platform
