#pragma once

// Qt-free: the machine's own passkey provider. On Windows it is webauthn.dll; elsewhere
// there is none. Only plain values cross this line, so the blocking call can run on a worker.
// Never throws.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using Bytes = std::vector<unsigned char>;

// True when the provider can be loaded and offers assertions.
bool passkeyAvailable();

// The window in front now (0 where there is none), over which the provider places its dialog.
// Read on the UI thread, before the worker starts.
std::uintptr_t foregroundWindow();

// One assertion request, already read from the service's options.
struct PasskeyRequest {
    std::u16string relyingPartyId;
    Bytes clientData;                 // the client data JSON, byte for byte
    std::uint32_t timeoutMs = 0;
    std::uint32_t userVerification = 0;   // 0 any, 1 required, 2 preferred, 3 discouraged
    std::vector<Bytes> allowedIds;    // empty: any credential of the relying party
    std::uintptr_t ownerWindow = 0;
};

// The outcome: `hresult` 0 with the four byte strings, or the provider's failure code.
struct PasskeyAssertion {
    std::int32_t hresult = 0;
    Bytes authenticatorData;
    Bytes signature;
    Bytes credentialId;
    Bytes userHandle;   // empty when the provider gave no user id
};

// Blocks until the user has answered or the time limit passed: run it off the UI thread.
PasskeyAssertion passkeyAssertion(const PasskeyRequest& request);

// The code given where no provider has the call.
inline constexpr std::uint32_t passkeyNotImplemented = 0x80004001u;

}  // namespace platform
