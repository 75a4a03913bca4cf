#include "platform/data_protection.h"

namespace platform {

bool userSealAvailable() { return false; }

std::optional<std::string> sealForUser(const std::string&) { return std::nullopt; }

std::optional<std::string> unsealForUser(const std::string&) { return std::nullopt; }

}  // namespace platform
