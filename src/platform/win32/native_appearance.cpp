#include "platform/native_appearance.h"

#include "platform/app_theme.h"

#include <windows.h>

#include <cstring>
#include <optional>

namespace {

// Settings > Accessibility > Text size, in percent (100 to 225); absent until first changed.
std::optional<double> textScaleFactor() {
    DWORD percent = 0;
    DWORD size = sizeof percent;
    if (RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Accessibility", L"TextScaleFactor", RRF_RT_REG_DWORD,
                     nullptr, &percent, &size) != ERROR_SUCCESS ||
        percent == 0)
        return std::nullopt;
    return percent / 100.0;
}

}  // namespace

namespace platform {

AppearanceReading readNativeAppearance() {
    AppearanceReading reading;
    reading.light = appsUseLightTheme();
    BOOL animate = TRUE;
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0)) reading.reducedMotion = animate == FALSE;
    // Unset means the user never moved the slider: unscaled.
    reading.textScale = textScaleFactor().value_or(1.0);
    return reading;
}

bool isAppearanceMessage(const char* eventType, const void* message) {
    if (!message || std::strcmp(eventType, "windows_generic_MSG") != 0) return false;
    // The theme comes as "ImmersiveColorSet" and the animation setting as its SPI code, but a
    // change of the text size names no documented area. Settings change rarely and a reading
    // that changed nothing tells nobody, so every such broadcast is read again.
    return static_cast<const MSG*>(message)->message == WM_SETTINGCHANGE;
}

// Windows has no desktop portal: the registry and the messages above serve.
std::unique_ptr<AppearanceWatch> watchDesktopPortal(std::function<void(const AppearanceReading&)>,
                                                    std::chrono::milliseconds) {
    return nullptr;
}

}  // namespace platform
