#include "platform/platform_passkey.h"

#include <windows.h>

#include <webauthn.h>

namespace platform {

namespace {

using GetAssertion = HRESULT(WINAPI*)(HWND, LPCWSTR, PCWEBAUTHN_CLIENT_DATA, PCWEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS,
                                      PWEBAUTHN_ASSERTION*);
using FreeAssertion = void(WINAPI*)(PWEBAUTHN_ASSERTION);

// The first version of each record, as the options record is filled: every Windows with the
// provider reads these, whatever a newer header calls current. The header names no version-1
// constant for these two, which have only ever had one.
constexpr DWORD clientDataVersion1 = 1;
constexpr DWORD credentialVersion1 = 1;

// Loaded from the system folder only, so a planted copy beside the program is never used.
HMODULE openWebAuthn() { return LoadLibraryExW(L"webauthn.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32); }

class Library {
public:
    Library() : module_(openWebAuthn()) {}
    ~Library() {
        if (module_) FreeLibrary(module_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    template <typename Function>
    Function bind(const char* name) const {
        if (!module_) return nullptr;
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

private:
    HMODULE module_;
};

Bytes copyOut(DWORD length, const BYTE* data) {
    if (length == 0 || !data) return {};
    return Bytes(data, data + length);
}

PasskeyAssertion failure(HRESULT code) {
    PasskeyAssertion answer;
    answer.hresult = static_cast<std::int32_t>(code);
    return answer;
}

}  // namespace

bool passkeyAvailable() {
    const Library library;
    return library.bind<GetAssertion>("WebAuthNAuthenticatorGetAssertion") != nullptr;
}

std::uintptr_t foregroundWindow() { return reinterpret_cast<std::uintptr_t>(GetForegroundWindow()); }

PasskeyAssertion passkeyAssertion(const PasskeyRequest& request) {
    const Library library;
    const auto getAssertion = library.bind<GetAssertion>("WebAuthNAuthenticatorGetAssertion");
    const auto freeAssertion = library.bind<FreeAssertion>("WebAuthNFreeAssertion");
    if (!getAssertion || !freeAssertion) return failure(static_cast<HRESULT>(passkeyNotImplemented));

    // Our own copies: the records point into them until the call returns.
    Bytes clientDataBytes = request.clientData;
    std::vector<Bytes> ids = request.allowedIds;
    std::wstring rpId(request.relyingPartyId.begin(), request.relyingPartyId.end());

    WEBAUTHN_CLIENT_DATA clientData{};
    clientData.dwVersion = clientDataVersion1;
    clientData.cbClientDataJSON = static_cast<DWORD>(clientDataBytes.size());
    clientData.pbClientDataJSON = clientDataBytes.empty() ? nullptr : clientDataBytes.data();
    clientData.pwszHashAlgId = WEBAUTHN_HASH_ALGORITHM_SHA_256;

    std::vector<WEBAUTHN_CREDENTIAL> credentials(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        WEBAUTHN_CREDENTIAL credential{};
        credential.dwVersion = credentialVersion1;
        credential.cbId = static_cast<DWORD>(ids[i].size());
        credential.pbId = ids[i].empty() ? nullptr : ids[i].data();
        credential.pwszCredentialType = WEBAUTHN_CREDENTIAL_TYPE_PUBLIC_KEY;
        credentials[i] = credential;
    }

    WEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS options{};
    options.dwVersion = WEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS_VERSION_1;
    options.dwTimeoutMilliseconds = request.timeoutMs;
    options.CredentialList.cCredentials = static_cast<DWORD>(credentials.size());
    options.CredentialList.pCredentials = credentials.empty() ? nullptr : credentials.data();
    options.dwAuthenticatorAttachment = 0;
    options.dwUserVerificationRequirement = request.userVerification;
    options.dwFlags = 0;

    PWEBAUTHN_ASSERTION assertion = nullptr;
    const HRESULT result = getAssertion(reinterpret_cast<HWND>(request.ownerWindow), rpId.c_str(), &clientData, &options,
                                        &assertion);
    if (result != S_OK) {
        if (assertion) freeAssertion(assertion);
        return failure(result);
    }
    if (!assertion) return failure(E_UNEXPECTED);
    PasskeyAssertion answer;
    answer.authenticatorData = copyOut(assertion->cbAuthenticatorData, assertion->pbAuthenticatorData);
    answer.signature = copyOut(assertion->cbSignature, assertion->pbSignature);
    answer.credentialId = copyOut(assertion->Credential.cbId, assertion->Credential.pbId);
    answer.userHandle = copyOut(assertion->cbUserId, assertion->pbUserId);
    freeAssertion(assertion);
    return answer;
}

}  // namespace platform
