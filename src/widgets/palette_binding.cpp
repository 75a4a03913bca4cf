#include "widgets/palette_binding.h"

#include "platform/platform_appearance.h"
#include "state/theme_choice_source.h"
#include "theme/app_palette.h"
#include "widgets/app_theme.h"

PaletteBinding::PaletteBinding(ThemeChoiceSource* state, QWidget* child, PlatformAppearance* platform,
                               QWidget* parent)
    : SingleChildFrame(child, parent), platform_(platform ? platform : &PlatformAppearance::current()) {
    connect(platform_, &PlatformAppearance::brightnessChanged, this, &PaletteBinding::synchronise);
    // The stock widgets take the theme even when the first palette is already current.
    AppTheme::applyStock();
    setState(state);
}

void PaletteBinding::setState(ThemeChoiceSource* state) {
    if (state_ == state && state) return;
    if (state_) disconnect(state_, nullptr, this, nullptr);
    state_ = state;
    if (state_) connect(state_, &ThemeChoiceSource::changed, this, &PaletteBinding::synchronise);
    synchronise();
}

const AppPalette& PaletteBinding::paletteFor(ThemeChoice choice, bool platformLight) {
    const bool light = choice == ThemeChoice::light || (choice == ThemeChoice::system && platformLight);
    return light ? AppPalette::lightPalette() : AppPalette::darkPalette();
}

void PaletteBinding::synchronise() {
    if (!state_ || !platform_) return;
    applyPalette(paletteFor(state_->themeChoice(), platform_->isLight()));
}
