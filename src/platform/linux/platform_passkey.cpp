#include "platform/platform_passkey.h"

namespace platform {

bool passkeyAvailable() { return false; }

PasskeyAssertion passkeyAssertion(const std::string&) { return {passkeyNotImplemented, {}}; }

}  // namespace platform
