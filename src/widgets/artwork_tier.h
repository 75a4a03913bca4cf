#pragma once

#include <array>

// The finish of a drawn phone, so that the plans of a catalogue can be told apart by their
// phone. The order is the tier's index.
class ArtworkTier {
public:
    enum Value : unsigned char { standard, lifted, polished, flagship };
    static constexpr std::array<Value, 4> all = {standard, lifted, polished, flagship};

    constexpr ArtworkTier(Value value = standard) : value_(value) {}
    constexpr operator Value() const { return value_; }
    constexpr int index() const { return int(value_); }

    // The finish of the plan at `rank` (from 0) of a catalogue of `count` plans: spread evenly
    // from standard (the first plan) to flagship (the last), halves rounding up.
    static ArtworkTier forRank(int rank, int count);

private:
    Value value_;
};

// What a drawn phone screen shows when there is no picture.
enum class ArtworkDetail : unsigned char { clock, clockAndDots, off, provisioning };
