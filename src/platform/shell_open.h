#pragma once

// Qt-free: hands a checked, fully encoded address to the platform's shell handler.

#include <string>

namespace platform {

// Starts the handler detached; on failure `error` says why.
bool openWithShell(const std::string& encodedUrl, std::string& error);

}  // namespace platform
