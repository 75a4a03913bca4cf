#pragma once

#include "models/connection_quality.h"

#include <optional>

// The measured round trip to a region.
struct RegionLatency {
    bool measuring = false;
    std::optional<int> roundTripMs;   // none when not measured or the probe got no answer

    static const RegionLatency measuringNow;
    static const RegionLatency unmeasured;

    // At most 60 ms excellent, 180 good, 320 fair, 500 poor, beyond that bad.
    std::optional<ConnectionQuality> quality() const;
    int bars() const { return quality() ? quality()->bars() : 0; }

    friend bool operator==(const RegionLatency&, const RegionLatency&) = default;
};
