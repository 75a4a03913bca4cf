// Answering shares and ownership offers: both banners above the phones, the owner's offer card
// on a sharing page, the transfer sheet keeping the sender's access, and an invite link's sheet
// while open, once accepted and once closed.
#include "gallery_renderer.h"
#include "gallery_screen.h"
#include "gallery_standin.h"

#include "files/share_invite_sheet.h"
#include "files/sharing_banners.h"
#include "files/sharing_screen.h"
#include "files/transfer_sheets.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "util/clock.h"
#include "util/detach.h"
#include "widgets/app_switch.h"
#include "widgets/modal_route.h"

#include <QJsonObject>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>


namespace {

// Adds six screens to the gallery while static objects are initialised, so linking the file in is
// enough to list them. In each entry `.build` makes the page from fixed data, `.shown`, where
// given, opens a sheet over that page, and `.ready` tells when the result can be taken as
// complete. Data has to be in place before the widget that reads it: a scripted answer or a kept
// offer comes first, then the page. The banners and the owner's card start from one sample offer,
// and the three invite links differ only in name and status.
const QString transferGalleryArea = QStringLiteral("gallery");
constexpr QMargins bannerPageMargins{20, 16, 20, 16};
constexpr int bannerPageGap = 10;

// False while no route is up yet and while one is still moving, so a sheet halfway through its
// opening does not count.
bool transferSheetUp(const QWidget* screen) {
    const ModalRoute* route = ModalRoute::topOf(screen);
    return route && !route->isTransitioning();
}

// Returns a new value on each call, so a caller may change its copy, as the transfer card does,
// without altering the banner's offer.
OwnershipTransfer keepingOffer() {
    TransferCarry carry;
    carry.shares = true;
    carry.shareBack = true;
    carry.shareBackDays = 30;
    carry.restartSchedule = true;
    carry.settings = true;
    OwnershipTransfer offer;
    offer.id = QStringLiteral("tr-gallery");
    offer.deviceId = QStringLiteral("ph-3002");
    offer.deviceName = QStringLiteral("Kiosk");
    offer.fromEmail = QStringLiteral("fleet@orvane.example");
    offer.toEmail = QStringLiteral("demo@orvane.example");
    offer.plan = QStringLiteral("lite");
    offer.androidVersion = QStringLiteral("14");
    offer.region = QStringLiteral("US");
    offer.message = QStringLiteral("The kiosk app is set up and signed in. Keep the restart at 4:30, it clears the cache "
                                   "before the shop opens.");
    // Counted from the current clock, not a fixed date, so 50 hours, or 2 days and 2 hours, remain
    // whenever the offer is made.
    offer.expiresAt = Clock::current().now().addSecs(50 * 3600).toLocalTime();
    offer.carry = carry;
    return offer;
}

// The strip above the phones with one banner of each kind.
class AnswerBannersPage final : public QWidget {
public:
    AnswerBannersPage() {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(bannerPageMargins);
        column->setSpacing(bannerPageGap);
        ShareInvitation invitation;
        invitation.id = QStringLiteral("sh-gallery");
        invitation.deviceId = QStringLiteral("ph-2001");
        invitation.deviceName = QStringLiteral("Team phone");
        invitation.ownerEmail = QStringLiteral("other@orvane.example");
        invitation.status = ShareStatus::pending;
        invitation.expiresAt = Clock::current().now().addDays(14).toLocalTime();
        // Made without a parent: the layout hands the banners to this page, which then deletes
        // them.
        column->addWidget(new InvitationBanner(invitation));
        column->addWidget(new TransferBanner(keepingOffer()));
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), AppColors::bg()); }
};

// An invite link's sheet over the work phone's sharing page; the look-up answers `invite`.
GalleryScreen inviteLinkScreen(const QString& name, const QJsonObject& invite) {
    // The name makes the token unique, for example "gallery-invite-link-pending", so the three
    // screens script separate paths. The scripted path and the opened sheet must use the same
    // token.
    const QString token = QStringLiteral("gallery-") + name;
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build =
                [token, invite](GalleryContext&) -> QWidget* {
                    // Scripted here because `.shown` runs on the widget returned below, so the
                    // answer is waiting before the sheet asks for it.
                    gallery::script(QStringLiteral("GET"), QStringLiteral("/v1/shares/invites/") + token,
                                    {QJsonObject{{"status", 200}, {"body", invite}}});
                    return new SharingScreen(QStringLiteral("ph-1001"));
                },
            .shown = [token](QWidget* screen, GalleryContext&) { detach(showShareInviteSheet(screen, token), transferGalleryArea); },
            .ready = transferSheetUp,
            .size = std::nullopt};
}

// `status` is the service's word, not the screen's: the accepted screen passes "active" and the
// closed one "declined".
QJsonObject invitePayload(const char* status) {
    return {{"status", status},
            {"device_name", "Team phone"},
            {"owner_email", "other@orvane.example"},
            {"email", "demo@orvane.example"},
            {"expires_at", QJsonValue::Null}};
}

const bool transferScreensAdded = gallery::add({
    {.name = QStringLiteral("sharing-banners"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new AnswerBannersPage; },
     .shown = {},
     .ready = [](const QWidget* screen) { return screen->isVisible(); },
     .size = std::nullopt},
    {.name = QStringLiteral("transfer-card"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build =
         [](GalleryContext& context) -> QWidget* {
             // The sample offer is addressed to the demo account; swapping sender and recipient
             // makes that account the one giving the phone away.
             OwnershipTransfer offer = keepingOffer();
             offer.id = QStringLiteral("tr-ph-1002");
             offer.deviceId = QStringLiteral("ph-1002");
             offer.fromEmail = QStringLiteral("demo@orvane.example");
             offer.toEmail = QStringLiteral("other@orvane.example");
             // Kept before the page is built, and under the same phone id that the page opens
             // with.
             context.state.phones().keepOutgoingOffer(offer.deviceId, offer);
             return new SharingScreen(offer.deviceId);
         },
     .shown = {},
     .ready =
         [](const QWidget* screen) {
             const auto* page = qobject_cast<const SharingScreen*>(screen);
             return page && !page->loading();
         },
     .size = std::nullopt},
    {.name = QStringLiteral("transfer-sheet"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new SharingScreen(QStringLiteral("ph-1001")); },
     .shown =
         [](QWidget* screen, GalleryContext&) {
             detach(showTransferSheet(screen, QStringLiteral("ph-1001")), transferGalleryArea);
             // The sheet opens asynchronously, so the switch is looked for 300 ms later. With
             // `screen as the timer's context, the call is dropped if the screen is destroyed
             // first.
             QTimer::singleShot(300, screen, [screen] {
                 auto* sheet = screen->window()->findChild<TransferSheet*>();
                 if (!sheet) return;
                 for (AppSwitch* toggle : sheet->findChildren<AppSwitch*>())
                     if (toggle->semanticLabel() == QStringLiteral("Keep access to this phone myself")) toggle->activate();
             });
         },
     .ready =
         [](const QWidget* screen) {
             // A settled sheet is not enough: it may come to rest before the delayed switch, so
             // the carried choice must show as well.
             const auto* sheet = screen->window()->findChild<TransferSheet*>();
             return transferSheetUp(screen) && sheet && sheet->carry().shareBack;
         },
     .size = std::nullopt},
    inviteLinkScreen(QStringLiteral("invite-link-pending"), invitePayload("pending")),
    inviteLinkScreen(QStringLiteral("invite-link-accepted"), invitePayload("active")),
    inviteLinkScreen(QStringLiteral("invite-link-closed"), invitePayload("declined")),
});

}  // namespace
