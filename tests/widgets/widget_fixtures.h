#pragma once

#include "theme/app_colors.h"
#include "theme/reduced_motion.h"
#include "widgets/haptics.h"

#include <QList>

// Makes a palette current for one test and puts the dark one back afterwards.
class PaletteGuard {
public:
    explicit PaletteGuard(const AppPalette& palette) { AppColors::setPalette(palette); }
    ~PaletteGuard() { AppColors::setPalette(AppPalette::darkPalette()); }
    PaletteGuard(const PaletteGuard&) = delete;
    PaletteGuard& operator=(const PaletteGuard&) = delete;
};

// Records the haptic impacts controls ask for.
class HapticLog {
public:
    HapticLog() {
        Haptics::setSink([this](HapticImpact kind) { impacts << kind; });
    }
    ~HapticLog() { Haptics::setSink({}); }
    HapticLog(const HapticLog&) = delete;
    HapticLog& operator=(const HapticLog&) = delete;

    QList<HapticImpact> impacts;
};

// Pins the platform's reduced-motion answer for one test.
class ReducedMotionGuard {
public:
    explicit ReducedMotionGuard(bool reduced) { ReducedMotion::overrideForTests(reduced); }
    ~ReducedMotionGuard() { ReducedMotion::overrideForTests(std::nullopt); }
    ReducedMotionGuard(const ReducedMotionGuard&) = delete;
    ReducedMotionGuard& operator=(const ReducedMotionGuard&) = delete;
};
