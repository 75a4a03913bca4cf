// The set-up page of a new phone in the shell's pane: setting up at 49 %, ready, and both
// failure views.
#include "gallery_screen.h"

#include "models/device_status.h"
#include "phones/provisioning_screen.h"
#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "stream/realtime_event.h"
#include "support/test_clock.h"
#include "widgets/navigator.h"

#include <QTimer>

#include <chrono>
#include <functional>

using namespace std::chrono_literals;

namespace {

const ProvisioningScreen* provisioningIn(const QWidget* screen) { return screen->findChild<ProvisioningScreen*>(); }

// The shell on the Store, with the set-up page pushed over it as the checkout pushes it.
GalleryScreen setUpPage(const QString& name, const QString& phoneId, std::function<void(GalleryContext&)> before,
                        std::function<void(QWidget*, GalleryContext&)> after,
                        std::function<bool(const ProvisioningScreen&)> ready) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build =
                [before](GalleryContext& context) -> QWidget* {
                    if (before) before(context);
                    return new AppShell(ShellTab::store);
                },
            .shown =
                [phoneId, after](QWidget* screen, GalleryContext& context) {
                    auto* shell = qobject_cast<AppShell*>(screen);
                    if (!shell || !shell->pane()) return;
                    shell->pane()->push(new ProvisioningScreen(phoneId));
                    if (after) after(screen, context);
                },
            .ready = [ready](const QWidget* screen) {
                const ProvisioningScreen* page = provisioningIn(screen);
                return page && page->isVisible() && ready(*page);
            }};
}

void failSetUp(GalleryContext& context, const QString& phoneId, bool removed, const QString& name = {}) {
    QJsonObject payload{{"device_id", phoneId}, {"removed", removed}};
    if (!name.isEmpty()) payload.insert("device_name", name);
    context.state.handleRealtimeEvent(
        NotificationEvent{0, QStringLiteral("gallery"), QStringLiteral("device.provision_failed"), payload});
}

const bool provisioningScreensAdded = gallery::add({
    setUpPage(
        QStringLiteral("provisioning"), QStringLiteral("ph-1002"),
        [](GalleryContext& context) {
            if (RozorOdive* phone = context.state.phones().findDevice(QStringLiteral("ph-1002"))) {
                phone->status = DeviceStatus::provisioning;
                phone->setUpProgress = 0.49;
            }
        },
        {},
        [](const ProvisioningScreen& page) {
            return !page.isReady() && !page.isFailed() && page.steps().size() == 4 && page.steps()[1]->spinner();
        }),
    // The phone is online: the readiness watch turns the page once the clock has moved past
    // its first check, which it arms after the page's first frame.
    setUpPage(
        QStringLiteral("provisioning-ready"), QStringLiteral("ph-1001"), {},
        [](QWidget* screen, GalleryContext& context) {
            auto* tick = new QTimer(screen);
            QObject::connect(tick, &QTimer::timeout, screen, [&clock = context.clock] { clock.advance(400ms); });
            tick->start(50);
        },
        [](const ProvisioningScreen& page) { return page.isReady(); }),
    // A phone bought a moment ago that the service has already taken back: it is on no list.
    setUpPage(
        QStringLiteral("provisioning-failed"), QStringLiteral("ph-n1"), {},
        [](QWidget*, GalleryContext& context) { failSetUp(context, QStringLiteral("ph-n1"), true, QStringLiteral("Studio")); },
        [](const ProvisioningScreen& page) { return page.isFailed(); }),
    setUpPage(
        QStringLiteral("provisioning-not-back"), QStringLiteral("ph-1002"), {},
        [](QWidget*, GalleryContext& context) { failSetUp(context, QStringLiteral("ph-1002"), false); },
        [](const ProvisioningScreen& page) { return page.isFailed(); }),
});

}  // namespace
