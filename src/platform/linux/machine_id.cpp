#include "platform/machine_id.h"

namespace platform {

// Only Windows keeps a machine GUID; elsewhere the stored device id serves.
std::string windowsMachineGuid() { return {}; }

}  // namespace platform
