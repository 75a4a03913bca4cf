#pragma once

// Qt-free: appends bytes to a file in one write that other processes appending at the same
// moment cannot interleave with or overwrite, and flushes them to disk.

#include <string>

namespace platform {

// Creates the file (owner-only where the platform has such permissions) when missing.
bool appendDurably(const std::string& utf8Path, const std::string& bytes);

}  // namespace platform
