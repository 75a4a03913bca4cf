#pragma once

#include "theme/app_colors.h"

// Makes a palette current for one test and puts the dark one back afterwards.
class PaletteGuard {
public:
    explicit PaletteGuard(const AppPalette& palette) { AppColors::setPalette(palette); }
    ~PaletteGuard() { AppColors::setPalette(AppPalette::darkPalette()); }
    PaletteGuard(const PaletteGuard&) = delete;
    PaletteGuard& operator=(const PaletteGuard&) = delete;
};
