#include "platform/data_protection.h"

#include <windows.h>
#include <dpapi.h>

#include <limits>
#include <string>

namespace platform {

namespace {

DATA_BLOB blobOf(const std::string& bytes) {
    DATA_BLOB blob{};
    blob.cbData = static_cast<DWORD>(bytes.size());
    blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
    return blob;
}

std::string taken(DATA_BLOB& blob) {
    std::string bytes(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return bytes;
}

bool fits(const std::string& bytes) { return bytes.size() <= std::numeric_limits<DWORD>::max(); }

}  // namespace

bool userSealAvailable() { return true; }

// Sealed for the current Windows user, never for the machine; no prompt may ever appear.
std::optional<std::string> sealForUser(const std::string& plain) {
    if (!fits(plain)) return std::nullopt;
    DATA_BLOB in = blobOf(plain);
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return std::nullopt;
    }
    return taken(out);
}

std::optional<std::string> unsealForUser(const std::string& sealed) {
    if (sealed.empty() || !fits(sealed)) return std::nullopt;
    DATA_BLOB in = blobOf(sealed);
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return std::nullopt;
    }
    return taken(out);
}

}  // namespace platform
