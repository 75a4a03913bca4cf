// The developer settings: the page on its own, as the settings dialog's section, and the offer
// of a newer version that the manual update check makes.
#include "gallery_renderer.h"
#include "gallery_screen.h"

#include "api/api_config.h"
#include "shell/app_shell.h"
#include "shell/settings_dialog.h"
#include "shell/shell_tab.h"
#include "state/app_state.h"
#include "state/local_flags_area.h"
#include "storage/local_store.h"
#include "support/check_for_update.h"
#include "support/developer_screen.h"
#include "util/detach.h"
#include "widgets/confirmation_sheet.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace {

const QString area = QStringLiteral("gallery[developer]");

// Publishes `release` on the stand-in, as the service would for this platform.
bool publish(const QJsonObject& release) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(ApiConfig::baseUrl()).resolved(QUrl(QStringLiteral("/__standin/release"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject body{{"release", release}};
    std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    return GalleryRenderer::loopUntil([&] { return reply->isFinished(); }, std::chrono::seconds(5)) &&
           reply->error() == QNetworkReply::NoError;
}

// One stand-in and one app-data folder serve the whole run: what a screen changes there is put
// back once it took effect, so the screens after it see the seed.
const QJsonObject seedRelease{{"min_version", ""}, {"latest_version", "1.12.73"}};

QCoro::Task<> unlockThenOpen(AppState* state, QPointer<QWidget> screen) {
    co_await state->flags().setDeveloperUnlocked(true);
    co_await LocalStore::remove(LocalStore::developerUnlocked);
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
         publish(QJsonObject{{"min_version", ""},
                             {"latest_version", "1.12.74"},
                             {"url", "https://downloads.orvane.example/OrvaneCloud-Setup-1.12.74.exe"},
                             {"message", ""}});
         return new DeveloperScreen;
     },
     .shown = [](QWidget* screen, GalleryContext& context) {
         detach(checkForUpdateFrom(screen, context.state), area);
         const LocalFlagsArea& flags = context.state.flags();
         GalleryRenderer::loopUntil([&] { return flags.lastUpdateCheck().has_value() && !flags.checkingForUpdate(); },
                                    std::chrono::seconds(5));
         publish(seedRelease);
     },
     .ready = [](const QWidget* screen) {
         const auto* sheet = screen->window()->findChild<ConfirmationSheet*>();
         return sheet && sheet->isVisible();
     }},
});

}  // namespace
