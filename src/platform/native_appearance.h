#pragma once

// Qt-free: what the operating system says about the look it wants. Windows answers at once
// (registry and system parameters) and tells of changes through window messages; Linux
// answers through the desktop portal, asynchronously.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

struct AppearanceReading {
    std::optional<bool> light;           // the platform's brightness; empty when unknown
    std::optional<bool> reducedMotion;   // the platform asks for no animations
    std::optional<double> textScale;     // the user's text size factor (1 = unscaled), unclamped
    bool operator==(const AppearanceReading&) const = default;
};

// What can be read at once: the app theme, the client-area animation setting and the text
// size ("TextScaleFactor", in percent) on Windows; nothing elsewhere.
AppearanceReading readNativeAppearance();

// True for a native message (Qt's event type and message) after which the native appearance
// should be read again: any WM_SETTINGCHANGE, since the text size's names no area.
bool isAppearanceMessage(const char* eventType, const void* message);

// Follows the desktop portal while it lives.
class AppearanceWatch {
public:
    virtual ~AppearanceWatch() = default;
};

// Linux: reads the portal's colour scheme, animation setting and text scaling factor (giving
// up after `timeout`)
// and follows its changes; `update` runs on the calling thread's event loop with each new
// reading. Without a session bus, or when the portal does not answer, the brightness is dark.
// Elsewhere: null, and `update` never runs.
std::unique_ptr<AppearanceWatch> watchDesktopPortal(std::function<void(const AppearanceReading&)> update,
                                                    std::chrono::milliseconds timeout);

}  // namespace platform
