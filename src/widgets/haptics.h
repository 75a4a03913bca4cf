#pragma once

#include <functional>

enum class HapticImpact { light, medium, heavy, selection };

// Haptic feedback. Desktops have no haptic hardware that Qt reaches, so this does nothing
// unless a sink is installed (tests install one to see which impacts a control asks for).
class Haptics {
public:
    Haptics() = delete;

    static void impact(HapticImpact kind);
    // Where impacts go; empty drops them.
    static void setSink(std::function<void(HapticImpact)> sink);
};
