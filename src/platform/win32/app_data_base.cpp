#include "platform/app_data_base.h"

#include "platform/win32/wide_text.h"

#include <windows.h>

#include <string>

namespace {

std::wstring environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD written = GetEnvironmentVariableW(name, value.data(), size);
    if (written == 0 || written >= size) return {};
    value.resize(written);
    return value;
}

}  // namespace

namespace platform {

std::string appDataBase() {
    for (const wchar_t* name : {L"LOCALAPPDATA", L"APPDATA"}) {
        if (auto value = environment(name); !value.empty()) return platform::win32::toUtf8(value);
    }
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) return {};
    std::wstring path(temp, length);
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return platform::win32::toUtf8(path);
}

}  // namespace platform
