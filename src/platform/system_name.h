#pragma once

// Qt-free: the name of the operating system this build runs on, as users know it, in UTF-8.
// Never empty; never fails.

#include <string>

namespace platform {
std::string systemName();
}
