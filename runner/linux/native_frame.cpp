#include "native_frame.h"

// The window manager draws the frame and Qt does the sizing and the timing; the program's icon
// comes from the application (X has no icon inside a program); there is no keep-awake service
// that works without a desktop session bus.
namespace native {

bool sizesNatively() { return false; }
void windowCreated(void*) {}
bool windowMessage(const char*, void*, const FrameSettings&, long long*) { return false; }
bool armViewWatchdog(void*, unsigned) { return false; }
bool viewWatchdogDue(const char*, void*) { return false; }
bool keepAwake(bool) { return false; }

}  // namespace native
