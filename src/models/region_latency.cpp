/*
 * Defines the two shared states that have no figure, and rates a round trip once there is one.
 */
#include "models/region_latency.h"

const RegionLatency RegionLatency::measuringNow{true, std::nullopt};
const RegionLatency RegionLatency::unmeasured{false, std::nullopt};

std::optional<ConnectionQuality> RegionLatency::quality() const {
    if (!roundTripMs) return std::nullopt;
    return ConnectionQuality::ofLatency(*roundTripMs);
}
