#include "platform/standard_io.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace platform {

bool setBinaryStandardIo() { return true; }

bool ignoreBrokenPipes() { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }

std::ptrdiff_t readStandardInput(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, size);
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

bool writeStandardOutput(const char* bytes, std::size_t size) {
    const bool written = std::fwrite(bytes, 1, size, stdout) == size;
    return std::fflush(stdout) == 0 && written;
}

}  // namespace platform
