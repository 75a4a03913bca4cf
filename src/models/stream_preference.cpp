/*
 * Copies a stream setting with some fields replaced, and hashes it in step with its equality.
 */
#include "models/stream_preference.h"

StreamPreference StreamPreference::copyWith(std::optional<StreamQualityChoice> newQuality, std::optional<int> newWidth,
                                            std::optional<int> newHeight, bool clearQuality) const {
    StreamPreference out = *this;
    if (newQuality) out.quality = newQuality;
    // Comes after the replacement, so clearing wins when both are asked for.
    if (clearQuality) out.quality.reset();
    if (newWidth) out.width = newWidth;
    if (newHeight) out.height = newHeight;
    return out;
}

size_t qHash(const StreamPreference& preference, size_t seed) noexcept {
    const int quality = preference.quality ? int(StreamQualityChoice::Value(*preference.quality)) : -1;
    // The has_value flags keep a width of -1 apart from no width, which value_or(-1) alone would
    // merge.
    return qHashMulti(seed, quality, preference.width.value_or(-1), preference.height.value_or(-1),
                      preference.width.has_value(), preference.height.has_value());
}
