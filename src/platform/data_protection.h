#pragma once

// Qt-free: protection of secrets at rest for the current user. Where the system has a
// per-user facility, bytes are sealed with it; where it has none, nothing is sealed and the
// secrets rely on owner-only files inside the owner-only app-data folder.

#include <optional>
#include <string>

namespace platform {

// True where sealForUser can seal at all.
bool userSealAvailable();
// None when the bytes could not be sealed, and always where sealing is not available.
std::optional<std::string> sealForUser(const std::string& plain);
// None for bytes this user did not seal, or that were damaged.
std::optional<std::string> unsealForUser(const std::string& sealed);

}  // namespace platform
