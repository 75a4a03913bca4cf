#pragma once

// Qt-free: the Windows app theme the user chose (the "AppsUseLightTheme" value of the current
// user's Personalize key). Shared by the program (its title bar) and the
// application (the "system" theme). Empty when the value is missing or unreadable, and always
// on systems without it.

#include <optional>

namespace platform {
std::optional<bool> appsUseLightTheme();
}
