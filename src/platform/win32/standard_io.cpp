#include "platform/standard_io.h"

#include <climits>
#include <cstdio>

#include <fcntl.h>
#include <io.h>

namespace platform {

bool setBinaryStandardIo() {
    const bool in = _setmode(_fileno(stdin), _O_BINARY) != -1;
    const bool out = _setmode(_fileno(stdout), _O_BINARY) != -1;
    return in && out;
}

// Windows raises no signal: a write to a closed pipe fails with an error.
bool ignoreBrokenPipes() { return true; }

std::ptrdiff_t readStandardInput(char* buffer, std::size_t size) {
    const unsigned int chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
    return _read(_fileno(stdin), buffer, chunk);
}

bool writeStandardOutput(const char* bytes, std::size_t size) {
    const bool written = std::fwrite(bytes, 1, size, stdout) == size;
    return std::fflush(stdout) == 0 && written;
}

}  // namespace platform
