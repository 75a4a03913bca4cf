#pragma once

#include "desktop/viewer_window_content.h"

// The pages a phone window takes from the viewer: the phone's viewer, and the loader while the
// window waits for its phone.
ViewerWindowContent::Pages viewerWindowPages();
