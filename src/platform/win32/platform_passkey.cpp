#include "platform/platform_passkey.h"

#include <windows.h>

namespace platform {

bool passkeyAvailable() {
    // Loaded from the system folder only, so a planted copy beside the program is never used.
    HMODULE library = LoadLibraryExW(L"webauthn.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) return false;
    const bool offered = GetProcAddress(library, "WebAuthNAuthenticatorGetAssertion") != nullptr;
    FreeLibrary(library);
    return offered;
}

// The assertion through webauthn.dll is not built yet: it reports the call as not implemented,
// which the caller words as Windows failing to use a passkey.
PasskeyAssertion passkeyAssertion(const std::string&) { return {passkeyNotImplemented, {}}; }

}  // namespace platform
