#include "platform/app_data_base.h"

#include <cstdlib>

namespace platform {

std::string appDataBase() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && *home == '/') return std::string(home) + "/.local/share";
    return {};
}

}  // namespace platform
