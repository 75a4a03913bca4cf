#pragma once

#include "models/preference_choices.h"
#include "platform/platform_appearance.h"
#include "state/theme_choice_source.h"
#include "theme/single_child_frame.h"

#include <QPointer>

struct AppPalette;

// Keeps the current palette in step with the theme choice and the platform's brightness; its
// child is shown unchanged.
class PaletteBinding : public SingleChildFrame {
    Q_OBJECT
public:
    // `platform` defaults to the system's appearance.
    PaletteBinding(ThemeChoiceSource* state, QWidget* child, PlatformAppearance* platform = nullptr,
                   QWidget* parent = nullptr);

    ThemeChoiceSource* state() const { return state_; }
    // Follows another state from now on.
    void setState(ThemeChoiceSource* state);

    // Dark unless the choice is light, or system while the platform is light.
    static const AppPalette& paletteFor(ThemeChoice choice, bool platformLight);

private:
    void synchronise();

    QPointer<ThemeChoiceSource> state_;
    QPointer<PlatformAppearance> platform_;
};
