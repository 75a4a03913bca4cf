#include <gst/gst.h>

// Builds GStreamer's plug-in registry (at $GST_REGISTRY) before the program under test needs it:
// the first scan of a fresh machine's plug-ins takes long, and it belongs outside any wait for a window.
int main() {
    gst_init(nullptr, nullptr);
    gst_deinit();
    return 0;
}
