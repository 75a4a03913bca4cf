#include "platform/app_theme.h"

#include <windows.h>

namespace platform {

std::optional<bool> appsUseLightTheme() {
    DWORD light = 0;
    DWORD size = sizeof light;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return light != 0;
}

}  // namespace platform
