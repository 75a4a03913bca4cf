// A phone's sharing page with active and pending people, and where sharing is unavailable; the
// invite form with a refused recipient, the invite-sent view, and the "How long?" sheet.
#include "gallery_renderer.h"
#include "gallery_screen.h"
#include "gallery_standin.h"

#include "files/share_devices_sheet.h"
#include "files/share_duration.h"
#include "files/sharing_screen.h"
#include "util/detach.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QTimer>


namespace {

const QString sharingGalleryArea = QStringLiteral("gallery");
const QString work = QStringLiteral("ph-1001");

// The work phone shared with the other seed account and an invitation by number waiting.
void seedShares() {
    gallery::control(QStringLiteral("share"), {{"id", work}, {"with", "other@orvane.example"}});
    gallery::control(QStringLiteral("invite"), {{"id", work}, {"with", "fleet@orvane.example"}, {"by_number", true}});
}

bool pageLoaded(const QWidget* screen) {
    const auto* page = qobject_cast<const SharingScreen*>(screen);
    return page && !page->loading();
}

bool sheetUp(const QWidget* screen) {
    const ModalRoute* route = ModalRoute::topOf(screen);
    return route && !route->isTransitioning();
}

// A phone's page with the share sheet open; `recipient` is typed and sent when given.
GalleryScreen inviteScreen(const QString& name, const QString& phone, std::function<QString()> recipient,
                           std::function<bool(const QWidget*)> ready) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [phone](GalleryContext&) -> QWidget* { return new SharingScreen(phone); },
            .shown =
                [phone, recipient](QWidget* screen, GalleryContext&) {
                    detach(showShareDeviceSheet(screen, phone), sharingGalleryArea);
                    if (!recipient) return;
                    QTimer::singleShot(300, screen, [screen, recipient] {
                        auto* sheet = screen->window()->findChild<ShareDevicesSheet*>();
                        if (!sheet) return;
                        if (auto* editor = qobject_cast<QLineEdit*>(sheet->field()->editor())) editor->setText(recipient());
                        sheet->submit();
                    });
                },
            .ready = std::move(ready),
            .size = std::nullopt};
}

const bool sharingScreensAdded = gallery::add({
    {.name = QStringLiteral("sharing"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build =
         [](GalleryContext&) -> QWidget* {
             seedShares();
             return new SharingScreen(work);
         },
     .shown = {},
     .ready = pageLoaded,
     .size = std::nullopt},
    {.name = QStringLiteral("sharing-unavailable"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build =
         [](GalleryContext&) -> QWidget* {
             const QJsonObject missing{{"status", 404},
                                       {"body", QJsonObject{{"error", QJsonObject{{"code", "unknown"}, {"message", "No such route."}}}}}};
             gallery::script(QStringLiteral("GET"), QStringLiteral("/v1/devices/ph-1002/shares"), {missing});
             return new SharingScreen(QStringLiteral("ph-1002"));
         },
     .shown = {},
     .ready = pageLoaded,
     .size = std::nullopt},
    inviteScreen(QStringLiteral("share-invite-error"), work, [] { return QStringLiteral("1234 5678 9012"); },
                 [](const QWidget* screen) {
                     const auto* sheet = screen->window()->findChild<ShareDevicesSheet*>();
                     return sheetUp(screen) && sheet && sheet->error();
                 }),
    // Its own phone, whose shares the renderings fill.
    inviteScreen(QStringLiteral("share-invite-sent"), QStringLiteral("ph-1003"),
                 [] { return QStringLiteral("friend@example.com"); },
                 [](const QWidget* screen) {
                     const auto* view = screen->window()->findChild<InviteSentView*>();
                     return sheetUp(screen) && view && view->isVisible();
                 }),
    {.name = QStringLiteral("share-how-long"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new SharingScreen(work); },
     .shown = [](QWidget* screen, GalleryContext&) { detach(pickShareDuration(screen), sharingGalleryArea); },
     .ready = sheetUp,
     .size = std::nullopt},
});

}  // namespace
