#include "platform/system_name.h"

namespace platform {

std::string systemName() { return "Windows"; }

}  // namespace platform
