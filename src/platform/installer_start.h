#pragma once

// Qt-free: starts a downloaded installer detached, so it can replace the running program.

#include <string>

namespace platform {

// Starts `installerPath` (UTF-8, absolute) silently, without waiting for it; on failure `error`
// says why. Only Windows has installers to start: elsewhere it answers false.
bool startInstaller(const std::string& installerPath, std::string& error);

}  // namespace platform
