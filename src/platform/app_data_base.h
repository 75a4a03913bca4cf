#pragma once

// Qt-free: the folder under which the per-user "RozorOdive" data folder lives, in UTF-8.
// Windows: %LOCALAPPDATA%, else %APPDATA%, else the user's temporary folder.
// Linux: $XDG_DATA_HOME, else ~/.local/share; never a shared temporary folder.
// Empty when there is none.

#include <string>

namespace platform {
std::string appDataBase();
}
