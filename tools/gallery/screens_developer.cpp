// The developer settings: the page on its own, as the settings dialog's section, and the offer
// of a newer version that the manual update check makes.
#include "gallery_renderer.h"
#include "gallery_screen.h"
#include "gallery_standin.h"

#include "shell/app_shell.h"
#include "shell/settings_dialog.h"
#include "shell/shell_tab.h"
#include "state/app_state.h"
#include "state/local_flags_area.h"
#include "support/check_for_update.h"
#include "support/developer_screen.h"
#include "util/detach.h"
#include "widgets/confirmation_sheet.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>


namespace {

const QString area = QStringLiteral("gallery[developer]");

QCoro::Task<> unlockThenOpen(AppState* state, QPointer<QWidget> screen) {
    co_await state->flags().setDeveloperUnlocked(true);
    if (screen) co_await showSettingsDialog(screen, SettingsSection::developer);
}

const bool developerScreensAdded = gallery::add({
    {.name = QStringLiteral("developer"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new DeveloperScreen; },
     .shown = {},
     .ready = [](const QWidget* screen) { return screen->isVisible() && gallery::findNamed(screen, QStringLiteral("Developer settings")); }},
    {.name = QStringLiteral("settings-developer"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) { return new AppShell(ShellTab::devices); },
     .shown = [](QWidget* screen, GalleryContext& context) { detach(unlockThenOpen(&context.state, screen), area); },
     .ready = [](const QWidget* screen) {
         const auto* route = screen->window()->findChild<SettingsDialogRoute*>();
         return route && route->isVisible() && !route->isTransitioning() && route->section() == SettingsSection::developer &&
                route->card()->findChild<DeveloperScreen*>();
     }},
    {.name = QStringLiteral("update-offer"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* {
         gallery::control(QStringLiteral("release"), {{"release", QJsonObject{{"min_version", ""},
                                                                             {"latest_version", "1.12.74"},
                                                                             {"url", "https://downloads.orvane.example/OrvaneCloud-Setup-1.12.74.exe"},
                                                                             {"message", ""}}}});
         return new DeveloperScreen;
     },
     .shown = [](QWidget* screen, GalleryContext& context) {
         detach(checkForUpdateFrom(screen, context.state), area);
         const LocalFlagsArea& flags = context.state.flags();
         GalleryRenderer::loopUntil([&] { return flags.lastUpdateCheck().has_value() && !flags.checkingForUpdate(); },
                                    std::chrono::seconds(5));
     },
     .ready = [](const QWidget* screen) {
         const auto* sheet = screen->window()->findChild<ConfirmationSheet*>();
         return sheet && sheet->isVisible();
     }},
});

}  // namespace
