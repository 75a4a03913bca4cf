#pragma once

#include "models/preference_choices.h"

#include <QHashFunctions>

#include <optional>

// A phone's stream setting: the quality choice (none when the phone has none) and the
// requested resolution. The empty value is every phone's default.
struct StreamPreference {
    std::optional<StreamQualityChoice> quality;
    std::optional<int> width;
    std::optional<int> height;

    // Each given field replaces its own; clearQuality drops the quality whatever `quality` is.
    StreamPreference copyWith(std::optional<StreamQualityChoice> quality = std::nullopt,
                              std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt,
                              bool clearQuality = false) const;

    friend bool operator==(const StreamPreference&, const StreamPreference&) = default;
};

size_t qHash(const StreamPreference& preference, size_t seed = 0) noexcept;
