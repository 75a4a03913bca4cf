#include "platform/platform_passkey.h"

namespace platform {

bool passkeyAvailable() { return false; }

std::uintptr_t foregroundWindow() { return 0; }

PasskeyAssertion passkeyAssertion(const PasskeyRequest&) {
    PasskeyAssertion answer;
    answer.hresult = static_cast<std::int32_t>(passkeyNotImplemented);
    return answer;
}

}  // namespace platform
