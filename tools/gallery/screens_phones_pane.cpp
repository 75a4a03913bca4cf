// The phones pane alone at 599, 1040 and 1400 wide (three, five and six columns), and in the
// shell while choosing and with a phone low on storage.
#include "gallery_screen.h"

#include "phones/devices_banners.h"
#include "phones/devices_grid.h"
#include "phones/devices_screen.h"
#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "stream/realtime_event.h"

#include <QWidget>

namespace {

constexpr int paneHeight = 820;
constexpr double lowStorageGb = 28;   // of the work phone's 32

const DevicesScreen* paneIn(const QWidget* screen) {
    if (const auto* pane = qobject_cast<const DevicesScreen*>(screen)) return pane;
    const auto* shell = qobject_cast<const AppShell*>(screen);
    return shell ? qobject_cast<const DevicesScreen*>(shell->sectionPage(ShellTab::devices)) : nullptr;
}

bool gridShown(const QWidget* screen) {
    const DevicesScreen* pane = paneIn(screen);
    return pane && pane->isVisible() && pane->grid() && pane->grid()->builtTile(QStringLiteral("ph-1001"));
}

GalleryScreen alone(int width) {
    return {.name = QStringLiteral("devices-pane-%1").arg(width),
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [](GalleryContext&) { return new DevicesScreen; },
            .shown = {},
            .ready = gridShown,
            .size = QSize(width, paneHeight)};
}

const bool phonesPaneScreensAdded = gallery::add({
    alone(599),
    alone(1040),
    alone(1400),
    {.name = QStringLiteral("devices-choosing"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) { return new AppShell(ShellTab::devices); },
     .shown = [](QWidget* screen, GalleryContext&) {
         auto* pane = const_cast<DevicesScreen*>(paneIn(screen));
         if (!pane) return;
         pane->startChoosing();
         pane->clickTile(QStringLiteral("ph-1001"), Qt::NoModifier);
         pane->clickTile(QStringLiteral("ph-1003"), Qt::NoModifier);
     },
     .ready = [](const QWidget* screen) {
         const DevicesScreen* pane = paneIn(screen);
         return gridShown(screen) && pane->choice().count() == 2;
     }},
    {.name = QStringLiteral("devices-storage"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) { return new AppShell(ShellTab::devices); },
     .shown = [](QWidget*, GalleryContext& context) {
         DeviceMetricsEvent metrics;
         metrics.deviceId = QStringLiteral("ph-1001");
         metrics.storageGb = lowStorageGb;
         context.state.phones().applyMetrics(metrics);
     },
     .ready = [](const QWidget* screen) {
         const DevicesScreen* pane = paneIn(screen);
         return gridShown(screen) && pane->banners()->storageBanner();
     }},
});

}  // namespace
