#pragma once

// Qt-free: the process's own standard input and output as raw byte pipes, for the phone-window
// link. Text mode on Windows would turn line ends into CR LF and stop reading at a Ctrl+Z byte.

#include <cstddef>

namespace platform {

// Puts standard input and output into binary mode; false when that fails.
bool setBinaryStandardIo();

// A write to a pipe whose reader has gone then fails instead of ending the process (the
// signal Linux sends by default), so a window outliving its main window still exits with 0.
// Process-wide; false when that cannot be arranged.
bool ignoreBrokenPipes();

// Blocks until some bytes arrive on standard input and copies at most `size` of them;
// 0 at end of input, -1 when reading failed.
std::ptrdiff_t readStandardInput(char* buffer, std::size_t size);

// Writes all of `bytes` to standard output and flushes it, so a line reaches a reader on the
// other end of a pipe at once; false when the pipe is gone.
bool writeStandardOutput(const char* bytes, std::size_t size);

}  // namespace platform
