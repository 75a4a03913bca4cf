#include "widgets/haptics.h"

namespace {

std::function<void(HapticImpact)>& sink() {
    static std::function<void(HapticImpact)> value;
    return value;
}

}  // namespace

void Haptics::impact(HapticImpact kind) {
    if (const auto& s = sink()) s(kind);
}

void Haptics::setSink(std::function<void(HapticImpact)> value) { sink() = std::move(value); }
