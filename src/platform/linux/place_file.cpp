#include "platform/place_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

// Read, not set and restored: umask() changes the whole process, and a file another thread
// makes meanwhile would get the wrong mode.
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) != 0) continue;
        try {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
        } catch (...) {
            break;
        }
    }
    return 022;
}

}  // namespace

Placing placeNew(const std::string& utf8From, const std::string& utf8To) {
    Placing out;
    if (::renameat2(AT_FDCWD, utf8From.c_str(), AT_FDCWD, utf8To.c_str(), RENAME_NOREPLACE) == 0) {
        out.placed = true;
        return out;
    }
    if (errno == EEXIST) {
        out.taken = true;
        return out;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        out.error = std::system_category().message(errno);
        return out;
    }
    // A file system without the flag: a hard link fails in the same way on anything at the name.
    if (::link(utf8From.c_str(), utf8To.c_str()) != 0) {
        if (errno == EEXIST) out.taken = true;
        else out.error = std::system_category().message(errno);
        return out;
    }
    ::unlink(utf8From.c_str());
    out.placed = true;
    return out;
}

void giveUsualMode(const std::string& utf8Path) {
    ::chmod(utf8Path.c_str(), 0666 & ~currentUmask());
}

}  // namespace platform
