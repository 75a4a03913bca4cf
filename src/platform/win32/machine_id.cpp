#include "platform/machine_id.h"

#include "platform/win32/wide_text.h"

#include <windows.h>

#include <string>

namespace {

std::wstring trimmed(std::wstring text) {
    const wchar_t* blanks = L" \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

namespace platform {

std::string windowsMachineGuid() {
    HKEY key = nullptr;
    // A 32-bit process would otherwise be redirected to the WOW6432Node copy, which lacks the value.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        return {};
    }
    // 256 bytes hold any GUID; a longer value fails the read (ERROR_MORE_DATA) and counts as none.
    wchar_t buffer[128] = {};
    DWORD bytes = sizeof(buffer);
    std::wstring value;
    if (RegGetValueW(key, nullptr, L"MachineGuid", RRF_RT_REG_SZ, nullptr, buffer, &bytes) == ERROR_SUCCESS)
        value.assign(buffer, wcsnlen(buffer, bytes / sizeof(wchar_t)));
    RegCloseKey(key);
    return platform::win32::toUtf8(trimmed(value));
}

}  // namespace platform
