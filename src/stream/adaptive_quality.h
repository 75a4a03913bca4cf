#pragma once

#include "models/preference_choices.h"

#include <QDateTime>

#include <chrono>
#include <optional>

// One measurement of the media path, taken every statistics tick.
struct LinkSample {
    QDateTime at;
    std::optional<std::chrono::microseconds> rtt;   // none when the path reported no round trip
    int lost = 0;                                   // packets lost since the previous sample
};

// Picks the picture quality from what the link does: steps down quickly when it degrades,
// up slowly when it is clean, and holds longer each time a step up is soon undone, so the
// picture does not oscillate. One instance per stream attempt.
class AdaptiveQuality {
public:
    static constexpr std::chrono::seconds quietAfterChange{6};
    static constexpr std::chrono::seconds firstUpHold{30};
    static constexpr std::chrono::seconds longestUpHold{300};
    static constexpr std::chrono::seconds regretWindow{20};   // a step down this soon after a step up doubles the hold

    // Automatic or none start at high.
    explicit AdaptiveQuality(std::optional<StreamQualityChoice> start = std::nullopt);

    // The new choice when this sample changes it.
    std::optional<StreamQualityChoice> add(const LinkSample& sample);

    StreamQualityChoice current() const { return current_; }
    // The lowest round trip seen so far: the floor the link is judged against.
    std::optional<std::chrono::microseconds> bestRtt() const { return bestRtt_; }

private:
    StreamQualityChoice current_;
    std::optional<std::chrono::microseconds> bestRtt_;
    std::optional<LinkSample> last_;
    int badCount_ = 0;
    std::optional<QDateTime> goodSince_;
    std::optional<QDateTime> lastUp_;
    std::optional<QDateTime> lastChange_;
    std::chrono::milliseconds upHold_ = firstUpHold;
};
