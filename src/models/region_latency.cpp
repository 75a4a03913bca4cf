#include "models/region_latency.h"

const RegionLatency RegionLatency::measuringNow{true, std::nullopt};
const RegionLatency RegionLatency::unmeasured{false, std::nullopt};

std::optional<ConnectionQuality> RegionLatency::quality() const {
    if (!roundTripMs) return std::nullopt;
    const int ms = *roundTripMs;
    if (ms <= 60) return ConnectionQuality::excellent;
    if (ms <= 180) return ConnectionQuality::good;
    if (ms <= 320) return ConnectionQuality::fair;
    if (ms <= 500) return ConnectionQuality::poor;
    return ConnectionQuality::bad;
}
