/*
 * Judges each link sample against the lowest round trip seen so far and moves the quality one step
 * at a time. Two bad samples in a row step down; a clean run as long as the current hold steps up.
 * Either step starts a quiet time, in which samples still lower the floor but count towards
 * neither.
 */
#include "stream/adaptive_quality.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr auto badRise = 150ms;      // above the floor by more than this: bad
constexpr auto goodRise = 60ms;      // within this of the floor: good
constexpr auto worstRtt = 600ms;     // slower than this is bad whatever the floor
constexpr int degradingLoss = 8;     // packets lost in one sample

std::chrono::milliseconds between(const QDateTime& from, const QDateTime& to) {
    return std::chrono::milliseconds(from.msecsTo(to));
}

std::optional<StreamQualityChoice> lower(StreamQualityChoice choice) {
    if (choice == StreamQualityChoice::high) return StreamQualityChoice::balanced;
    if (choice == StreamQualityChoice::balanced) return StreamQualityChoice::dataSaver;
    return std::nullopt;
}

std::optional<StreamQualityChoice> higher(StreamQualityChoice choice) {
    if (choice == StreamQualityChoice::dataSaver) return StreamQualityChoice::balanced;
    if (choice == StreamQualityChoice::balanced) return StreamQualityChoice::high;
    return std::nullopt;
}

}  // namespace

// Automatic must not become the current choice: lower() and higher() give none for it, so the
// quality would never move.
AdaptiveQuality::AdaptiveQuality(std::optional<StreamQualityChoice> start)
    : current_(start && *start != StreamQualityChoice::automatic ? *start : StreamQualityChoice(StreamQualityChoice::high)) {}

std::optional<StreamQualityChoice> AdaptiveQuality::add(const LinkSample& sample) {
    const bool hadPrevious = last_.has_value();
    last_ = sample;
    const auto rtt = sample.rtt;
    if (rtt && (!bestRtt_ || *rtt < *bestRtt_)) bestRtt_ = rtt;

    // With a floor of 40 ms and no loss, up to 100 ms is good and over 190 ms is bad. In between a
    // sample is neither, and clears both the bad count and the clean run.
    const bool bad = rtt && ((bestRtt_ && *rtt - *bestRtt_ > badRise) || *rtt > worstRtt);
    const bool good = !rtt || (bestRtt_ && *rtt - *bestRtt_ <= goodRise && *rtt <= worstRtt);
    const bool degrading = bad || sample.lost >= degradingLoss;
    const bool improving = good && sample.lost == 0 && hadPrevious;

    if (lastChange_ && between(*lastChange_, sample.at) < quietAfterChange) return std::nullopt;

    if (degrading) {
        goodSince_.reset();
        if (++badCount_ < 2) return std::nullopt;
        badCount_ = 0;
        if (lastUp_ && between(*lastUp_, sample.at) < regretWindow) {
            // Repeated regrets take the hold from 30 s to 60, 120, 240 and then 300 s.
            upHold_ = std::min<std::chrono::milliseconds>(upHold_ * 2, longestUpHold);
        }
        // Forgotten once judged, so one step up cannot double the hold twice.
        lastUp_.reset();
        const auto next = lower(current_);
        if (!next) return std::nullopt;
        current_ = *next;
        lastChange_ = sample.at;
        return next;
    }

    badCount_ = 0;
    if (!improving) {
        goodSince_.reset();
        return std::nullopt;
    }
    if (!goodSince_) goodSince_ = sample.at;
    if (between(*goodSince_, sample.at) < upHold_) return std::nullopt;
    goodSince_.reset();
    const auto next = higher(current_);
    if (!next) return std::nullopt;
    current_ = *next;
    lastChange_ = sample.at;
    lastUp_ = sample.at;
    return next;
}
