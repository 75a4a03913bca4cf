#include "native_frame.h"

#include "platform/app_theme.h"
#include "win32/program_resources.h"

#include <windows.h>
#include <dwmapi.h>
#include <windowsx.h>

#include <cstring>
#include <map>
#include <utility>

namespace {

constexpr DWORD useImmersiveDarkMode = 20;
constexpr UINT_PTR viewWatchdogTimer = 81;

geometry::Rect fromNative(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }
RECT toNative(const geometry::Rect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

double windowScale(HWND window) { return geometry::scaleForDpi(GetDpiForWindow(window)); }

geometry::FrameMetrics frameMetrics(HWND window) {
    const UINT dpi = GetDpiForWindow(window);
    // The padded border has one metric, the X one, for both directions.
    const int padded = GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
    return {padded + GetSystemMetricsForDpi(SM_CXFRAME, dpi), padded + GetSystemMetricsForDpi(SM_CYFRAME, dpi)};
}

// Full screen takes the caption bits away; then the custom frame is off.
bool isFramed(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION; }

void applyTitleBarTheme(HWND window) {
    const auto light = platform::appsUseLightTheme();
    if (!light) return;
    const BOOL dark = *light ? FALSE : TRUE;
    DwmSetWindowAttribute(window, useImmersiveDarkMode, &dark, sizeof dark);
}

// The program's icon at one size, loaded once per size. Not a shared load: that hands back the
// first size the system cached, whatever size is asked, so the small icon would be the large one
// scaled down. The handles stay for the process, as the window class holds them past any window.
HICON programIcon(UINT dpi, int widthMetric, int heightMetric) {
    const int width = GetSystemMetricsForDpi(widthMetric, dpi);
    const int height = GetSystemMetricsForDpi(heightMetric, dpi);
    static std::map<std::pair<int, int>, HICON> loaded;
    if (const auto found = loaded.find({width, height}); found != loaded.end()) return found->second;
    const auto icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ORVANE_PROGRAM_ICON),
                                                    IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
    if (icon) loaded.emplace(std::pair(width, height), icon);
    return icon;
}

// Qt registers its window classes with an icon of its own naming; the class and the window take
// the program's instead, for the taskbar, the task switcher and the window's menu.
void applyProgramIcon(HWND window) {
    const UINT dpi = GetDpiForWindow(window);
    if (const HICON largeIcon = programIcon(dpi, SM_CXICON, SM_CYICON)) {
        SetClassLongPtrW(window, GCLP_HICON, reinterpret_cast<LONG_PTR>(largeIcon));
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(largeIcon));
    }
    if (const HICON smallIcon = programIcon(dpi, SM_CXSMICON, SM_CYSMICON)) {
        SetClassLongPtrW(window, GCLP_HICONSM, reinterpret_cast<LONG_PTR>(smallIcon));
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    }
}

bool minimumTrackSize(HWND window, LPARAM lparam, const native::FrameSettings& settings) {
    auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
    const auto minimum = geometry::scaled(settings.minimum, windowScale(window));
    info->ptMinTrackSize.x = minimum.width;
    info->ptMinTrackSize.y = minimum.height;
    return true;
}

void keepAspect(HWND window, WPARAM edge, LPARAM lparam, const native::FrameSettings& settings) {
    if (settings.fullscreen) return;
    RECT windowRect{};
    RECT clientRect{};
    if (!GetWindowRect(window, &windowRect) || !GetClientRect(window, &clientRect)) return;
    auto* proposed = reinterpret_cast<RECT*>(lparam);
    *proposed = toNative(geometry::lockAspect(fromNative(*proposed), static_cast<geometry::Edge>(edge),
                                              fromNative(windowRect), fromNative(clientRect), windowScale(window),
                                              settings.aspect));
}

LRESULT hitCode(geometry::TopHit hit) {
    switch (hit) {
    case geometry::TopHit::topLeft: return HTTOPLEFT;
    case geometry::TopHit::topRight: return HTTOPRIGHT;
    case geometry::TopHit::top: return HTTOP;
    case geometry::TopHit::none: break;
    }
    return HTNOWHERE;
}

}  // namespace

namespace native {

bool sizesNatively() { return true; }

void windowCreated(void* handle) {
    const auto window = static_cast<HWND>(handle);
    applyProgramIcon(window);
    applyTitleBarTheme(window);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
}

bool windowMessage(const char* eventType, void* message, const FrameSettings& settings, long long* result) {
    if (!message || std::strcmp(eventType, "windows_generic_MSG") != 0) return false;
    const auto* msg = static_cast<const MSG*>(message);
    const HWND window = msg->hwnd;
    switch (msg->message) {
    case WM_GETMINMAXINFO:
        *result = 0;
        return minimumTrackSize(window, msg->lParam, settings);
    case WM_SIZING:
        if (!settings.aspect.active()) return false;
        keepAspect(window, msg->wParam, msg->lParam, settings);
        *result = TRUE;
        return true;
    case WM_NCCALCSIZE: {
        if (msg->wParam != TRUE || !isFramed(window)) return false;
        auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(msg->lParam);
        params->rgrc[0] = toNative(geometry::clientRectForFrame(fromNative(params->rgrc[0]), frameMetrics(window),
                                                                IsZoomed(window) != FALSE));
        *result = 0;
        return true;
    }
    case WM_NCHITTEST: {
        if (!isFramed(window) || IsZoomed(window)) return false;
        RECT windowRect{};
        if (!GetWindowRect(window, &windowRect)) return false;
        const geometry::Point pointer{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
        const auto hit = geometry::topStripHit(pointer, fromNative(windowRect), frameMetrics(window));
        if (hit == geometry::TopHit::none) return false;
        *result = hitCode(hit);
        return true;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        // Re-coloured without a restart; Qt still sees the message.
        applyTitleBarTheme(window);
        return false;
    default:
        return false;
    }
}

bool armViewWatchdog(void* window, unsigned delayMs) {
    return SetTimer(static_cast<HWND>(window), viewWatchdogTimer, delayMs, nullptr) != 0;
}

bool viewWatchdogDue(const char* eventType, void* message) {
    if (!message || std::strcmp(eventType, "windows_generic_MSG") != 0) return false;
    const auto* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_TIMER || msg->wParam != viewWatchdogTimer) return false;
    // It fires once per showing.
    KillTimer(msg->hwnd, viewWatchdogTimer);
    return true;
}

bool keepAwake(bool on) {
    SetThreadExecutionState(on ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED : ES_CONTINUOUS);
    return true;
}

}  // namespace native
