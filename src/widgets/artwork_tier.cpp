#include "widgets/artwork_tier.h"

#include <algorithm>
#include <cmath>

ArtworkTier ArtworkTier::forRank(int rank, int count) {
    if (count <= 1) return standard;
    // std::round takes halves away from zero: rank 1 of 7 (0.5) is lifted, rank 4 (2.5) flagship.
    const double position = std::round(double(rank) * 3.0 / double(count - 1));
    return all[size_t(std::clamp(position, 0.0, 3.0))];
}
