#include "platform/app_theme.h"

namespace platform {

// The desktop portal says this elsewhere (native_appearance).
std::optional<bool> appsUseLightTheme() { return std::nullopt; }

}  // namespace platform
