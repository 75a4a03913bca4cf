#pragma once

// Qt-free: what the operating system's side of the runner's window does natively. On Windows
// the window keeps its resize borders but draws no system caption (the application draws its
// own title bar); the frame, its hit-testing and its sizing are native messages handled here.

#include "window_geometry.h"

namespace native {

struct FrameSettings {
    geometry::Size minimum;   // logical pixels, the whole window
    geometry::AspectLock aspect;
    bool fullscreen = false;
};

// True where the native sizing messages keep the minimum size and the aspect lock; elsewhere
// the Qt window does both itself.
bool sizesNatively();

// The native window exists and is still hidden: give it the program's icon where the program
// carries one of its own, colour its title bar after the system's app theme and make the custom
// frame take effect.
void windowCreated(void* window);

// The view watchdog's one check, `delayMs` after the window was shown. True where the native
// window times it itself, and `viewWatchdogDue` then names the message that says it is due;
// false where the Qt window has to time it.
bool armViewWatchdog(void* window, unsigned delayMs);
// True, once, for the native message that says the view watchdog is due (its timer is gone).
bool viewWatchdogDue(const char* eventType, void* message);

// Offers one native message of the window (Qt's event type and message); true with `result`
// set when it was handled here and goes no further.
bool windowMessage(const char* eventType, void* message, const FrameSettings& settings, long long* result);

// Keeps the display and the system awake while on; false where the platform cannot.
bool keepAwake(bool on);

}  // namespace native
