// The settings dialog over the signed-in shell, at four of its sections; the controls section
// with the control button hidden, which fixes the back button.
#include "gallery_screen.h"

#include "models/preferences.h"
#include "shell/app_shell.h"
#include "shell/settings_dialog.h"
#include "shell/shell_tab.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/preferences_area.h"
#include "util/detach.h"

#include <QWidget>

namespace {

const QString area = QStringLiteral("gallery");

bool dialogOpen(const QWidget* screen, SettingsSection section) {
    const auto* route = screen->window()->findChild<SettingsDialogRoute*>();
    return route && route->isVisible() && route->card()->isVisible() && !route->isTransitioning() &&
           route->section() == section;
}

QCoro::Task<> hideControlButton(AppState* state) {
    const PreferenceChange hidden = [](Preferences& p) { p.controlStyle = ControlStyle::hidden; };
    co_await state->preferences().updatePreferences(hidden);
}

GalleryScreen settings(const QString& name, SettingsSection section, bool hidden = false) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [](GalleryContext&) { return new AppShell(ShellTab::devices); },
            .shown = [section, hidden](QWidget* screen, GalleryContext& context) {
                if (hidden) detach(hideControlButton(&context.state), area);
                detach(showSettingsDialog(screen, section), area);
            },
            .ready = [section, hidden](const QWidget* screen) {
                if (!dialogOpen(screen, section)) return false;
                return !hidden ||
                       AppScope::read(screen).preferences().preferences().controlStyle == ControlStyle::hidden;
            }};
}

const bool settingsScreensAdded = gallery::add({
    settings(QStringLiteral("settings-appearance"), SettingsSection::appearance),
    settings(QStringLiteral("settings-controls-hidden"), SettingsSection::controls, true),
    settings(QStringLiteral("settings-notifications"), SettingsSection::notifications),
    settings(QStringLiteral("settings-legal"), SettingsSection::legal),
});

}  // namespace
