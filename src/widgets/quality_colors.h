#pragma once

#include "models/connection_quality.h"
#include "theme/color_ref.h"

// The colour of a connection grade as a palette token, so that views given it follow a
// palette switch.
ColorRef qualityColor(ConnectionQuality quality);
