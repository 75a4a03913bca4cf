#pragma once

// Qt-free: the machine's own passkey provider. On Windows it is webauthn.dll; elsewhere
// there is none. Never throws.

#include <cstdint>
#include <string>

namespace platform {

// True when the provider can be loaded and offers assertions.
bool passkeyAvailable();

// The outcome of one assertion: `result` 0 with the credential as JSON text, or the
// platform's failure code. Blocks until the user has answered: run it off the UI thread.
struct PasskeyAssertion {
    std::uint32_t result = 0;
    std::string credentialJson;
};
PasskeyAssertion passkeyAssertion(const std::string& requestJson);

// The code given where no provider has the call.
inline constexpr std::uint32_t passkeyNotImplemented = 0x80004001u;

}  // namespace platform
