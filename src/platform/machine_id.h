#pragma once

// Qt-free: the Windows machine GUID (HKLM\SOFTWARE\Microsoft\Cryptography, value
// "MachineGuid", 64-bit view), trimmed, in UTF-8. Empty when it is missing, empty or
// unreadable, and always on systems that have none. Never fails.

#include <string>

namespace platform {
std::string windowsMachineGuid();
}
