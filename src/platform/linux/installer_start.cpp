#include "platform/installer_start.h"

namespace platform {

bool startInstaller(const std::string&, std::string& error) {
    error = "installers run only on Windows";
    return false;
}

}  // namespace platform
