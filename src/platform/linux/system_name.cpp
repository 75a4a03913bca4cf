#include "platform/system_name.h"

#include <sys/utsname.h>

namespace platform {

// The kernel's own name ("Linux"): this build must not claim to be Windows.
std::string systemName() {
    utsname names{};
    if (uname(&names) == 0 && names.sysname[0] != '\0') return names.sysname;
    return "Linux";
}

}  // namespace platform
