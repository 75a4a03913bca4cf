#include "platform/native_appearance.h"

#include "platform/app_theme.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace platform {

AppearanceReading readNativeAppearance() {
    AppearanceReading reading;
    reading.light = appsUseLightTheme();
    BOOL animate = TRUE;
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0)) reading.reducedMotion = animate == FALSE;
    return reading;
}

bool isAppearanceMessage(const char* eventType, const void* message) {
    if (!message || std::strcmp(eventType, "windows_generic_MSG") != 0) return false;
    const auto* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_SETTINGCHANGE) return false;
    if (msg->wParam == SPI_SETCLIENTAREAANIMATION) return true;
    const auto* area = reinterpret_cast<const wchar_t*>(msg->lParam);
    return area && std::wcscmp(area, L"ImmersiveColorSet") == 0;
}

// Windows has no desktop portal: the registry and the messages above serve.
std::unique_ptr<AppearanceWatch> watchDesktopPortal(std::function<void(const AppearanceReading&)>,
                                                    std::chrono::milliseconds) {
    return nullptr;
}

}  // namespace platform
